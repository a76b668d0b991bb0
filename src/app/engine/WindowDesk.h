#pragma once
// The window's desk on the engine's thread: the work a window handler does on state
// that lives there (the settings, the run log, Timer1), queued behind whatever the
// engine is doing, so that a click made while a request stalls is served after it,
// in order, and the window never waits.
//
// The window calls the slots through queued calls (CallDesk) and shows
// the results it gets back through the signals and the engine's signals. The desk is
// the window's only way into the engine: it has no accessor to it, so nothing on the
// window's thread can read the engine's state while the engine changes it.

#include "app/engine/AppPaths.h"
#include "settings/Settings.h"

#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace kova {

class Engine;

class WindowDesk : public QObject
{
    Q_OBJECT
public:
    // paths: the settings file and the folder of the shop's logo (the preview).
    // atConfirmedEnd: what the confirmed end does last, before closed() (the program's
    // exit-time copies).
    WindowDesk(Engine& engine, AppPaths paths, std::function<void()> atConfirmedEnd = {},
               QObject* parent = nullptr);

    // The installed printers and then "Receipt PDF" (called on the engine's thread).
    void setPrinterList(std::function<QStringList()> printers) { m_printers = std::move(printers); }

    QString settingsPath() const;

    // The settings page as read at the start (with the engine's settings): the first
    // FormShow shows it rather than reading the file a second time.
    void setStartView(const SettingsView& view) { m_startView = view; }

public slots:
    // ---- The window's controls, handed to the engine ----
    void btnGetOrderDataClick();
    void btnGetGoodsListClick();
    void btnPrintGoodsSummaryClick();
    // The grid's selected order, and the view and print buttons, by the order's id.
    void selectOrder(qint64 orderId);
    void viewOrder(qint64 orderId);
    void printOrder(qint64 orderId);
    void setQueryDate(const QDate& date);
    void setOrderFrom(int index);
    void setOrderType(int index);
    void chxResendClick(bool checked);
    void chxAutoRunClick(bool checked);
    void setHttpDebug(bool on);
    void setDetailDebug(bool on);
    void cbbShopListClick(int index);
    // Every state signal of the engine once, for a window that has just connected.
    void publishState();

    // FormCreate's engine side: the receipt printer box's list.
    void FormCreate();
    // The installed printers read again (the settings page is being shown).
    void readPrinterList();
    // FormShow's engine side: the page read at the start (or, for a window made
    // afresh, LoadSettings into the engine's settings and a fresh page), then the shop
    // list.
    void FormShow();
    // Every activation: the first time (Timer1 still off) the shop line goes to the
    // run log and Timer1 is switched on; later ones leave the running timer alone, so
    // that its count keeps the pace.
    void FormActivate();
    // The active hours' boxes on the order page: the scheduler follows them as they
    // stand (the file gets them with the next save).
    void setActiveHours(const QTime& from, const QTime& to);
    // The language change clears the detail pane to its heading line; lines the
    // engine adds to its own pane later (the goods summary) follow the heading.
    void clearDetail(const QString& heading);
    // The language radio buttons: the engine takes the language, and both order
    // lists (source and type) go back to "all", as their items are written anew.
    void setLanguage(int langCodePage);
    // The two receipt boxes, which printing reads as they stand.
    void setReceiptBoxes(bool printAppBill, bool printPosBill);
    // The save button: SaveSettings, the engine takes the saved values, the page is
    // sent back with the filled account edits locked.
    void btnSaveConfigClick(const kova::SettingsView& view);
    // The confirmed end: "Lang", "BatchNum" and "RoamTimer" written, Timer1 off,
    // "Exited", the exit-time copies; then closed().
    void FormClose();
    // The end asked for from outside (SIGTERM, a newer instance): Timer1 off, "Exited",
    // closed(); no settings written and no copies.
    void endBySignal();
    // What escaped a handler of the window's thread.
    void reportError(const QString& message);
    // The receipt of a composed document as the printer would print it (the order
    // being viewed: the engine's current one).
    void renderPreview(const QString& documentText);

signals:
    void printerListReady(const QStringList& printers);
    void settingsLoaded(const kova::AppSettings& settings, const kova::SettingsView& view);
    void settingsSaved(bool saved, const QString& reason, const kova::SettingsView& view);
    void previewReady(const QImage& image, qint64 orderId);
    // The detail pane's lines as the engine wrote them, with the order they belong to
    // (0: none): the order being composed when the lines were written afresh; lines
    // added to the end (the goods summary) keep the order of those before them.
    void detailShown(qint64 orderId, const QString& orderCode, const QStringList& lines);
    void closed();

private:
    QStringList printers() const;
    void onDetailChanged(const QStringList& lines);
    qint64 currentOrderId() const;

    Engine& m_engine;
    AppPaths m_paths;
    std::function<void()> m_atConfirmedEnd;
    std::function<QStringList()> m_printers;
    std::optional<SettingsView> m_startView;
    QStringList m_engineDetail; // the engine's pane as last seen
    QStringList m_detail;       // the pane as shown
    qint64 m_detailOrder = 0;
    QString m_detailOrderCode;
};

} // namespace kova
