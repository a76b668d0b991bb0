#pragma once
// The PDF printer "Receipt PDF": every job becomes a PDF file of one 78 x 800 mm
// page under "receipts/yyyyMMdd/" in the program's folder, named so that the
// files sort in print order and say what they hold:
//   153012-0007-receipt.pdf, 153012-0008-slip-30.pdf
// and, for a job named "<order id> <kind> <token>" (PrintJob::name), with the order
// id and the token after it: 153012-0009-receipt-1234-9f3a0c12.pdf
// It is the demo's printer and a print archive.

#include "printing/PainterCanvas.h"

namespace kova {

class Clock;

inline constexpr const char* PdfPrinterName = "Receipt PDF";

class PdfPrinter : public PainterCanvas
{
public:
    // Like a thermal roll printer: 203 dots per inch.
    explicit PdfPrinter(const Clock& clock, int dpi = 203);

    QString printerName() const override { return QLatin1String(PdfPrinterName); }
    // The archive goes under this folder ("receipts/..." inside it).
    void setProgramDir(const QString& dir) { m_programDir = dir; }
    // The file of the last job handed over.
    QString lastFile() const { return m_lastFile; }
    // Whether today's folder holds the file of a job of that name.
    bool hasJob(const QString& jobName) const;

protected:
    JobTicket deliver(const PrintJob& job) override;

private:
    int nextSequence(const QString& folder);
    QString dayFolder() const;

    const Clock& m_clock;
    QString m_programDir;
    QString m_lastFile;
    QString m_seqFolder; // the folder m_nextSeq belongs to
    int m_nextSeq = 1;
};

} // namespace kova
