/*
 * The engine-thread side of the window: each control slot is passed to the engine, and the
 * settings, printer list, detail pane and preview reach the window only through this object's
 * signals. Detail lines come in through a direct connection to the engine's detailChanged. Two
 * lists are kept there: the engine's own lines (m_engineDetail) and the lines shown (m_detail).
 * Lines the engine appends keep the order already shown, while any other change is tied to the
 * engine's current order. FormShow uses the start-time page only once; later calls read the
 * settings file again.
 */
#include "app/engine/WindowDesk.h"

#include "app/engine/AppPaths.h"
#include "app/engine/Engine.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "printing/FittedPage.h"
#include "printing/ImageCanvas.h"

namespace kova {

WindowDesk::WindowDesk(Engine& engine, AppPaths paths, std::function<void()> atConfirmedEnd, QObject* parent)
    : QObject(parent), m_engine(engine), m_paths(std::move(paths)),
      m_atConfirmedEnd(std::move(atConfirmedEnd))
{
    // Direct: the desk lives beside the engine, and the row it reads is the one the
    // composer is writing about only while the engine is inside that call.
    connect(&m_engine, &Engine::detailChanged, this, &WindowDesk::onDetailChanged, Qt::DirectConnection);
}

qint64 WindowDesk::currentOrderId() const
{
    const OrderTable& orders = m_engine.orders();
    const int row = m_engine.currentRow();
    // A negative or out-of-range row, or a row without an order_id, gives 0.
    return row >= 0 && row < orders.rowCount() ? orders.row(row).integer(OrderCol::order_id).value_or(0) : 0;
}

void WindowDesk::onDetailChanged(const QStringList& lines)
{
    // Lines added to the ones shown (the goods summary); the same lines again are a new
    // composition (the same order viewed again).
    const bool added = !m_engineDetail.isEmpty() && lines.size() > m_engineDetail.size() &&
                       std::equal(m_engineDetail.cbegin(), m_engineDetail.cend(), lines.cbegin());
    if (added) {
        m_detail += lines.mid(m_engineDetail.size());
    } else {
        // Empty lines tie the pane to no order. Otherwise the pane belongs to the order the engine
        // has current at this moment.
        m_detailOrder = lines.isEmpty() ? 0 : currentOrderId();
        m_detailOrderCode.clear();
        // A nonzero id means currentOrderId found the row in range, so reading the same row here
        // is within bounds.
        if (m_detailOrder != 0)
            m_detailOrderCode = m_engine.orders().row(m_engine.currentRow()).text(OrderCol::order_code);
        m_detail = lines;
    }
    // This is kept even when the pane shows something else, so the next call compares against what
    // the engine actually wrote.
    m_engineDetail = lines;
    emit detailShown(m_detailOrder, m_detailOrderCode, m_detail);
}

// m_engineDetail is left as it is, so later lines the engine appends are shown after the heading.
void WindowDesk::clearDetail(const QString& heading)
{
    // The engine's lines stay its own; what it adds to them is shown after the heading.
    m_detail = QStringList{heading};
    m_detailOrder = 0;
    m_detailOrderCode.clear();
    emit detailShown(0, QString(), m_detail);
}

QString WindowDesk::settingsPath() const
{
    return m_paths.settingsFile();
}

QStringList WindowDesk::printers() const
{
    // With no list function set, the printer box gets an empty list.
    return m_printers ? m_printers() : QStringList();
}

void WindowDesk::btnGetOrderDataClick()
{
    m_engine.btnGetOrderDataClick();
}
void WindowDesk::btnGetGoodsListClick()
{
    m_engine.btnGetGoodsListClick();
}
void WindowDesk::btnPrintGoodsSummaryClick()
{
    m_engine.btnPrintGoodsSummaryClick();
}
void WindowDesk::selectOrder(qint64 orderId)
{
    m_engine.setCurrentOrder(orderId);
}
void WindowDesk::viewOrder(qint64 orderId)
{
    m_engine.viewOrder(orderId);
}
void WindowDesk::printOrder(qint64 orderId)
{
    m_engine.printOrder(orderId);
}
void WindowDesk::setQueryDate(const QDate& date)
{
    m_engine.setQueryDate(date);
}
void WindowDesk::setOrderFrom(int index)
{
    m_engine.setOrderFrom(index);
}
void WindowDesk::setOrderType(int index)
{
    m_engine.setOrderType(index);
}
void WindowDesk::chxResendClick(bool checked)
{
    m_engine.chxResendClick(checked);
}
void WindowDesk::chxAutoRunClick(bool checked)
{
    m_engine.chxAutoRunClick(checked);
}
void WindowDesk::setHttpDebug(bool on)
{
    m_engine.setHttpDebug(on);
}
void WindowDesk::setDetailDebug(bool on)
{
    m_engine.setDetailDebug(on);
}
void WindowDesk::cbbShopListClick(int index)
{
    m_engine.cbbShopListClick(index);
}
void WindowDesk::publishState()
{
    m_engine.publishState();
}

void WindowDesk::FormCreate()
{
    readPrinterList();
}

void WindowDesk::readPrinterList()
{
    emit printerListReady(printers());
}

void WindowDesk::FormShow()
{
    AppSettings s = m_engine.settings();
    SettingsView view;
    // The start view is consumed here, so only the first FormShow skips reading the file. The
    // saved printer name is then matched against today's list, and the index found is stored in
    // the settings.
    if (m_startView) {
        // Read at the start already: once is enough (a bad value is logged once).
        view = *m_startView;
        m_startView.reset();
        view.setPrinterList(printers(), s.BillPrintName);
        s.printerIndex = view.cbbPrinterBillIndex;
    } else {
        // The page gets the installed printers before LoadSettings fills it.
        view.cbbPrinterBillItems = printers();
        LoadSettings(settingsPath(), s, view, m_engine.runLog());
    }
    // The engine takes the settings before the window hears of them and before the shop list is
    // loaded.
    m_engine.setSettings(s);
    emit settingsLoaded(s, view);
    m_engine.LoadShopList();
}

void WindowDesk::FormActivate()
{
    if (m_engine.isTimer1Enabled())
        return; // switching it on again would restart its count and lose the ticks due
    const AppSettings& s = m_engine.settings();
    m_engine.runLog().WriteLog(2, s.Shop_No + QLatin1Char(' ') + s.Shop_Name, false);
    m_engine.setTimer1Enabled(true);
}

void WindowDesk::setActiveHours(const QTime& from, const QTime& to)
{
    AppSettings s = m_engine.settings();
    // Invalid or unchanged times leave the engine's settings untouched.
    if (!from.isValid() || !to.isValid() || (s.FromTime == from && s.ToTime == to))
        return;
    s.FromTime = from;
    s.ToTime = to;
    m_engine.setSettings(s);
}

void WindowDesk::setLanguage(int langCodePage)
{
    // Both lists are reset even when the language is already the one asked for.
    m_engine.setOrderFrom(SourceAll);
    m_engine.setOrderType(0);
    AppSettings s = m_engine.settings();
    if (s.LangCodePage == langCodePage)
        return;
    s.LangCodePage = langCodePage;
    m_engine.setSettings(s);
}

void WindowDesk::setReceiptBoxes(bool printAppBill, bool printPosBill)
{
    AppSettings s = m_engine.settings();
    s.PrintBill = printAppBill ? 1 : 0;
    s.PrintPosBill = printPosBill ? 1 : 0;
    // setSettings is called only when one of the two boxes actually changed.
    if (!(s == m_engine.settings()))
        m_engine.setSettings(s);
}

void WindowDesk::btnSaveConfigClick(const SettingsView& view)
{
    AppSettings s = m_engine.settings();
    SettingsView page = view;
    const SettingsSaveResult r = kova::btnSaveConfigClick(settingsPath(), s, page, m_engine.runLog());
    // A failed save leaves the engine's settings unchanged, but the page and the reason still go
    // back to the window.
    if (r.saved)
        m_engine.setSettings(s);
    emit settingsSaved(r.saved, r.reason, page);
}

void WindowDesk::FormClose()
{
    const SettingsSaveResult r = SaveSettingsAtExit(settingsPath(), m_engine.settings());
    // A failed save at exit is only logged; the close goes on.
    if (!r.saved)
        reportError(r.reason);
    m_engine.setTimer1Enabled(false);
    m_engine.runLog().WriteLog(1, QStringLiteral("Exited"), false);
    if (m_atConfirmedEnd)
        m_atConfirmedEnd();
    emit closed();
}

// Unlike FormClose, no settings are written and atConfirmedEnd is not run.
void WindowDesk::endBySignal()
{
    m_engine.setTimer1Enabled(false);
    m_engine.runLog().WriteLog(1, QStringLiteral("Exited"), false);
    emit closed();
}

void WindowDesk::reportError(const QString& message)
{
    m_engine.runLog().WriteLog(2, QStringLiteral("ApplicationEvents1Exception ") + message, true);
}

void WindowDesk::renderPreview(const QString& documentText)
{
    // An empty document gives a null image for order 0, which clears the preview.
    if (documentText.isEmpty()) {
        emit previewReady(QImage(), 0);
        return;
    }
    // The preview is tagged with the order that is current when it is drawn.
    const qint64 orderId = currentOrderId();
    const AppSettings& s = m_engine.settings();
    RenderSettings rs;
    rs.langCodePage = s.LangCodePage;
    rs.traditionalRegion = TraditionalRegionFor(s.TraditionalForm);
    rs.moneyUnit = s.MoneyUnit;
    rs.programDir = m_paths.stateDir;
    rs.today = m_engine.clock().now().date();
    rs.printableWidthMm = PrintableWidthMm(s.PaperWidth); // as the receipt printer's roll
    // A document that cannot be drawn is in the run log and gives an empty preview.
    emit previewReady(RenderReceiptImage(documentText, rs, &m_engine.runLog()), orderId);
}

} // namespace kova
