// The steps every print job takes, whichever document it prints, and what became of
// a document's jobs.

#include "printing/Renderers.h"

namespace kova {

JobResult RunPrintJob(PrintCanvas& canvas, PaperMemory& paper, const PrintJob& job, RunLog* log,
                      const std::function<bool()>& draw)
{
    JobResult result{job, JobOutcome::Failed, QString()};
    paper.SetRollPaper(canvas);
    try {
        canvas.BeginDoc(job);
        if (draw()) {
            result.ticket = canvas.EndDoc();
            result.outcome = JobOutcome::Printed;
        } else {
            canvas.AbortDoc();
            result.outcome = JobOutcome::NothingToPrint;
        }
    } catch (const PrinterUnavailable& e) {
        // Not the document's fault: the caller decides how to wait for the printer.
        canvas.AbortDoc();
        result = {job, JobOutcome::PrinterUnavailable, e.message()};
    } catch (const std::exception& e) {
        canvas.AbortDoc();
        result.reason = ErrorMessage(e);
        LogPrintError(log, result.reason);
    }
    paper.Restore(canvas);
    return result;
}

bool DispatchResult::allHandedOver() const
{
    if (!documentError.isEmpty())
        return false;
    for (const JobResult& r : jobs)
        if (r.outcome != JobOutcome::Printed && r.outcome != JobOutcome::NothingToPrint)
            return false;
    return true;
}

const JobResult* DispatchResult::printerUnavailable() const
{
    for (const JobResult& r : jobs)
        if (r.outcome == JobOutcome::PrinterUnavailable)
            return &r;
    return nullptr;
}

} // namespace kova
