#pragma once
// The installed printers: CUPS queues, selected by name. Each job is drawn as a
// PDF in memory, exactly as the PDF printer draws it, and submitted to the queue
// with libcups (create the job, send the document, finish it) with the canvas's
// paper as the job's media. The scheduler's job id comes back in the ticket, by
// which the job is followed to its end. A name that is not installed fails; no
// other printer is used instead.

#include "printing/PainterCanvas.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <memory>

namespace kova {

// Dots per inch when a queue reports no resolution of its own: a thermal roll printer's.
inline constexpr int DefaultRollPrinterDpi = 203;

class CupsCanvas : public PainterCanvas
{
public:
    // A canvas for the queue of that name (which is not checked here).
    explicit CupsCanvas(const QString& queue);
    ~CupsCanvas() override;

    QString printerName() const override { return m_name; }
    // The queue is there and accepts jobs (a stopped queue accepts and holds them).
    void CheckReady() override;

    // The queue's default resolution as CUPS reports it, 0 when it reports none.
    static int QueueResolution(const QString& printerName);
    // The job's "media" option for a paper in tenths of a millimetre: a
    // self-describing custom size, e.g. "custom_78x800mm_78x800mm".
    static QByteArray MediaName(QSize tenthsMm);

    // Whether a job went into the queue in the last moments (KeptFor) without a fault:
    // then the queue is taken as installed without reading the printer list again.
    bool recentlyUsed() const;
    // What the queue said of itself (its address, what it supports) is kept between
    // jobs, as reading it costs more than the rest of a submission; it is read again
    // after a failed submission, a queue not found, or after this long.
    static constexpr int KeptForMs = 30000;

protected:
    JobTicket deliver(const PrintJob& job) override;

private:
    struct Kept;
    void forget();

    QString m_name;
    std::unique_ptr<Kept> m_kept;
};

class CupsPrinterBackend : public PrinterBackend
{
public:
    CupsPrinterBackend();
    ~CupsPrinterBackend() override;

    QStringList printerNames() const override;
    PrintCanvas& selectPrinter(const QString& name) override;
    QString defaultPrinterName() const override;
    PrinterStatus printerStatus(const QString& name) override;
    PrinterJobState jobState(const QString& printer, int jobId) override;
    int findJob(const QString& printer, const QString& jobName) override;

private:
    std::unique_ptr<CupsCanvas> m_canvas; // kept while the same printer is chosen
};

} // namespace kova
