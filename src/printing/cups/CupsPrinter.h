#pragma once
// The installed printers: QPrinter on CUPS queues, selected by name, with a
// custom 78 x 800 mm paper and no margins. Qt quietly uses another printer for
// a name that is not installed; this backend checks every name first and fails
// instead.

#include "printing/PainterCanvas.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace kova {

// Dots per inch when a queue reports no resolution of its own: a thermal roll printer's.
inline constexpr int DefaultRollPrinterDpi = 203;

class CupsCanvas : public PainterCanvas
{
public:
    explicit CupsCanvas(const QPrinterInfo& info);

    QString printerName() const override { return m_name; }
    QSize paperSize() const override;
    void setPaperSize(QSize tenthsMm) override;
    // The queue is there and accepts jobs (a stopped queue accepts and holds them).
    void CheckReady() override;

    // The queue's default resolution as CUPS reports it, 0 when it reports none.
    static int QueueResolution(const QString& printerName);

protected:
    JobTicket deliver(const PrintJob& job) override;

private:
    QString m_name;
    QPrinter m_printer;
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
    std::unique_ptr<CupsCanvas> m_canvas; // the printer object, kept while the same printer is chosen
};

} // namespace kova
