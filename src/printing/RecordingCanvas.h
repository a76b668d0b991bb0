#pragma once
// A canvas that writes down every call instead of printing: one line per drawing
// call (text, font, size, x, y, bold) and one per job or paper step, for tests.

#include "printing/PrintCanvas.h"

#include <QHash>
#include <QList>

#include <functional>

#include <memory>
#include <vector>

namespace kova {

class RecordingCanvas : public PrintCanvas
{
public:
    struct Call
    {
        QString kind; // "text", "picture", "paper", "begin", "end", "abort"
        QString text; // text; for "begin" the job's title
        QString font;
        int size = 0;
        double x = 0; // millimetres for text, dots for pictures
        double y = 0;
        bool bold = false;
        double widthScale = 1.0; // text narrowed across the page
        QRect rect;              // picture: the rectangle in dots
        QSize paper;             // paper: tenths of a millimetre
        PrintJob job;            // begin
    };

    explicit RecordingCanvas(QString name = QStringLiteral("Recorder"), int dpi = 203,
                             QSize paper = QSize(2100, 2970));

    QString printerName() const override { return m_name; }
    int PrinterDpiX() const override { return m_dpi; }
    int PrinterDpiY() const override { return m_dpi; }
    bool hasPaperSettings() const override { return m_hasPaper; }
    QSize paperSize() const override { return m_paper; }
    void setPaperSize(QSize tenthsMm) override;
    void BeginDoc(const PrintJob& job) override;
    JobTicket EndDoc() override;
    void AbortDoc() override;
    void CheckReady() override;
    void TextAt(const QString& text, const QString& fontName, int sizePt, double xMm, double yMm, bool bold,
                double widthScale = 1.0) override;
    void DrawPicture(const QImage& image, const QRect& dots) override;

    // Test knobs: a device without paper settings; the next EndDoc fails as a
    // printer that did not take the job (PrinterUnavailable); while a reason is set
    // the printer takes no job (CheckReady and EndDoc throw PrinterUnavailable); the
    // n-th TextAt (from 1) of the next job throws KovaError, a fault of the document.
    void setHasPaperSettings(bool has) { m_hasPaper = has; }
    void failNextEnd(const QString& message) { m_endError = message; }
    void setUnavailable(const QString& reason) { m_unavailable = reason; }
    void failAtText(int n, const QString& message);
    // A printer with a queue: a job it takes is not printed at once but waits until
    // the test sets its state (job ids count from 1 in the order the jobs ended).
    void setQueues(bool queues) { m_queues = queues; }
    void setJobState(int jobId, PrinterJobState state) { m_jobStates.insert(jobId, state); }
    PrinterJobState jobState(int jobId) const;
    // The printer's condition as printerStatus reports it when it takes jobs.
    void setCondition(PrinterCondition condition) { m_condition = condition; }
    PrinterStatus status() const;
    // Called at the start of every EndDoc: a test can hold the printer there, as a
    // slow printer would (on the thread that prints).
    void setBeforeEnd(std::function<void()> hook) { m_beforeEnd = std::move(hook); }
    // The names of the jobs that ended, in order (PrintJob::name, or the title).
    const QStringList& jobNames() const { return m_jobNames; }

    const QList<Call>& calls() const { return m_calls; }
    // Every call as "kind|text|font|size|x|y|bold" (text calls) or "kind|..." (others).
    QStringList lines() const;
    // Text calls only, as "y|x|size|text".
    QStringList texts() const;
    int jobsEnded() const { return m_ended; }
    int jobsAborted() const { return m_aborted; }
    void clear();

private:
    QString m_name;
    int m_dpi;
    QSize m_paper;
    bool m_hasPaper = true;
    QList<Call> m_calls;
    QString m_endError;
    QString m_unavailable;
    int m_failAt = 0;
    QString m_failMessage;
    int m_textCount = 0;
    int m_ended = 0;
    int m_aborted = 0;
    QString m_jobName;
    QStringList m_jobNames;
    bool m_queues = false;
    std::function<void()> m_beforeEnd;
    QHash<int, PrinterJobState> m_jobStates;
    PrinterCondition m_condition = PrinterCondition::Ready;
};

// A printer backend whose printers are recording canvases, for tests of the
// dispatch: the names given are "installed"; the first one is the default.
class RecordingBackend : public PrinterBackend
{
public:
    explicit RecordingBackend(const QStringList& names);
    QStringList printerNames() const override;
    PrintCanvas& selectPrinter(const QString& name) override;
    QString defaultPrinterName() const override;
    PrinterStatus printerStatus(const QString& name) override;
    PrinterJobState jobState(const QString& printer, int jobId) override;
    int findJob(const QString& printer, const QString& jobName) override;
    RecordingCanvas& canvas(const QString& name);
    // No default printer is set (an empty name then fails).
    void setNoDefault(bool noDefault) { m_noDefault = noDefault; }

private:
    QList<RecordingCanvas*> m_order;
    std::vector<std::unique_ptr<RecordingCanvas>> m_canvases;
    bool m_noDefault = false;
};

} // namespace kova
