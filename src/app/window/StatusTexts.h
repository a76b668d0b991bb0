#pragma once
// What the status bar says, as plain texts and values: the last poll, the orders
// printed, the saved settings, and the printers in use with their conditions. No
// widget here; the status bar shows what these give.

#include "printing/PrinterStatus.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace kova {

// Pane 2: when the last poll ended and how ("" before the first).
QString LastPollText(int langCodePage, const QTime& finishedAt, bool ok);
// Pane 5: the orders printed today.
QString PrintedCountText(int langCodePage, int count);
// Pane 3 after a save.
QString SettingsSavedText(int langCodePage);

// The printers in use as the engine last told them: the receipt printer first ("" for
// the system's default printer), then each slip printer.
class PrinterStates
{
public:
    PrinterStates() = default;
    PrinterStates(QStringList names, const QList<int>& conditions, QStringList reasons);

    qsizetype size() const { return m_names.size(); }
    // The condition of a printer by name (without regard to case, as print queues
    // match); nothing when the engine has not told it yet.
    std::optional<PrinterStatus> find(const QString& name) const;

    enum class Colour
    {
        None,  // no printer told yet
        Ready, // every printer prints
        Low,   // one's paper runs low
        Fault, // one needs someone
    };
    struct Summary
    {
        QString text; // "NAME: condition" for each printer
        QString tip;  // the printers' own words, one line each
        Colour colour = Colour::None;
    };
    Summary summary(int langCodePage) const;

private:
    QStringList m_names;
    QList<PrinterStatus> m_statuses;
};

} // namespace kova
