#pragma once
// What the engine tells whoever watches it: its state as it changes, as signals only.
// The window connects to these and nothing else of the engine (its requests go through
// the window's desk), so that it cannot call into the engine's thread by mistake.

#include "lookups/ShopList.h"
#include "orders/OrderTable.h"
#include "settings/AppSettings.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kova {

class EngineSignals : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void ordersChanged(const kova::OrderTable& table);
    void currentRowChanged(int row);
    void printedOrdersChanged(const QStringList& ids);
    void detailChanged(const QStringList& lines);
    void statusPaneChanged(int pane, const QString& text); // panes 1 and 4
    void titleChanged(const QString& title);
    void queryDateChanged(const QDate& date);
    void manualModeChanged(bool on);
    void autoRunChanged(bool on);
    void orderFromChanged(int index);
    void orderTypeChanged(int index);
    void settingsChanged(const kova::AppSettings& settings);
    void shopListChanged(const kova::ShopList& list);
    void timer1EnabledChanged(bool on);
    // After every poll that ran (ok false: it ended with an error).
    void pollFinished(bool ok);
    // A new order was handed over (the window plays "NewOrder.wav").
    void newOrderSound();
    // The printers in use (the receipt printer first, "" for the system's default when
    // none is set; then each slip printer), their conditions (PrinterCondition) and
    // reasons in the printers' words, whenever one of them changes.
    void printerStatusChanged(const QStringList& printers, const QList<int>& conditions,
                              const QStringList& reasons);
};

} // namespace kova
