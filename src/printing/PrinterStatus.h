#pragma once
// What a printer says about itself and about the jobs it was given: its condition
// (read before composing and at every poll), and the state of a job it took. The
// printer backends translate their own words into these; the job ledger and the
// window read only these.

#include <QString>
#include <QStringList>

namespace kova {

enum class PrinterCondition : quint8
{
    Ready,
    PaperLow,        // still prints
    PaperOut,        // jobs wait at the printer
    CoverOpen,       // jobs wait at the printer
    Offline,         // the device does not answer; jobs wait at the printer
    Stopped,         // the queue is stopped (paused); jobs wait at the printer
    NotAccepting,    // the queue refuses jobs
    NotInstalled,    // no printer of that name
    NoPrinterChosen, // no name and no default printer
    Error,           // the printer reports an error of its own (a cutter jam, for example)
    NotAnswering,    // a direct printer that does not answer (or cannot be reached)
};

struct PrinterStatus
{
    PrinterCondition condition = PrinterCondition::Ready;
    // The printer's own words (for CUPS its printer-state-reasons, joined by ","),
    // for the run log; may be empty.
    QString reasons;

    // Whether a job can be handed to the printer now (it may then wait there).
    bool takesJobs() const
    {
        return condition != PrinterCondition::NotAccepting && condition != PrinterCondition::NotInstalled &&
               condition != PrinterCondition::NoPrinterChosen;
    }
    // Anything staff must see and act on.
    bool fault() const
    {
        return condition != PrinterCondition::Ready && condition != PrinterCondition::PaperLow;
    }
    bool operator==(const PrinterStatus&) const = default;
};

// CUPS's words for a printer: printer-state (3 idle, 4 processing, 5 stopped),
// printer-state-reasons (keywords with or without their -error, -warning or
// -report suffix; "none" for none) and printer-is-accepting-jobs. The most urgent
// condition wins: not accepting, paper out, cover open, offline, stopped, paper low.
PrinterStatus StatusFromCups(int printerState, const QStringList& reasons, bool acceptingJobs);

// The condition as staff read it, in the language of the code page (simplified
// Chinese, traditional Chinese or English).
QString PrinterConditionText(int langCodePage, PrinterCondition condition);

// A submitted job as the printer knows it.
enum class PrinterJobState : quint8
{
    Waiting,   // pending, held, processing or stopped: still to come out
    Completed, // the printer says it is done
    Aborted,   // the printer gave up on it
    Cancelled, // someone cancelled it
    Unknown,   // the printer does not know the job
    NoAnswer,  // the printer cannot be asked now (try again later)
};

// What the printer gave back for a job it took.
struct JobTicket
{
    QString printer;
    int jobId = 0;        // the printer's id of the job; 0 when it keeps none
    bool printed = false; // already printed as it was taken (the PDF printer)
};

} // namespace kova
