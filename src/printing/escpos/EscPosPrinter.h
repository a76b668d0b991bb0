#pragma once
// Receipt printers spoken to directly in ESC/POS, on the network (raw TCP, port
// 9100) or on the kernel's USB printer device. Each job is drawn onto a 1-bit
// raster of the printer's printable width, cut to its drawn height, and sent
// with its own ESC @ and cut; the printer's real-time status is read before it,
// and the job counts as printed only when the printer proves it came out (its
// process id answered, or GS r 1 answered followed by a status without fault).
//
// A job without proof (the connection lost, no answer in time) is not handed
// over: EndDoc throws PrinterUnavailable, so the order waits for the printer,
// and the job's name is remembered; when a job of that name is printed again it
// carries a reprint mark at its top, so that staff never take a copy for a new
// order. A job looked up after a restart (findJob) counts as not sent, and is
// marked in the same way when it goes again.

#include <QBitArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

#include "printing/PainterCanvas.h"
#include "printing/escpos/EscPosCodec.h"

namespace kova {

namespace escpos {
class Link;

// The names of jobs that may have come out without proof, bounded: the newest
// `exact` names are kept as they are; older ones go into a fixed-size Bloom filter,
// which never forgets a name but may take a name never added for one that was.
// Beyond the bound the error is on the safe side: a job sent again is always
// marked, and now and then a first print is marked too. A name proved printed is
// forgotten only while it is among the exact ones.
class UncertainJobs
{
public:
    explicit UncertainJobs(int exact = 1024, int filterBits = 1 << 16);
    void insert(const QString& name);
    bool contains(const QString& name) const;
    void remove(const QString& name);
    int exactCount() const { return int(m_order.size()); }
    int spilled() const { return m_spilled; } // names moved into the filter so far

private:
    void spill(const QString& name);
    QList<quint32> bitsOf(const QString& name) const;

    int m_exact;
    QSet<QString> m_names;
    QStringList m_order; // oldest first
    QBitArray m_filter;
    int m_spilled = 0;
};
} // namespace escpos

class EscPosPrinter : public PainterCanvas
{
public:
    EscPosPrinter(escpos::PrinterConfig config, const std::atomic<int>& langCodePage);
    ~EscPosPrinter() override;

    QString printerName() const override { return m_config.name; }
    bool hasPaperSettings() const override { return false; }
    void CheckReady() override;

    // The printer's condition now (Offline with "no answer" when it does not answer
    // within 2 s). While a job is being printed, the condition read last.
    PrinterStatus status();
    // Remembers that a job of that name may have come out without proof.
    void markUncertain(const QString& jobName);
    const escpos::PrinterConfig& config() const { return m_config; }
    // Whether the printer was found not to answer process ids.
    bool answersIds() const { return !m_noIds; }

    // The band printed above a job sent again after it went without proof, in the
    // language of the code page, as an image of widthDots (white, black text).
    static QImage ReprintMark(int codePage, int widthDots);

protected:
    JobTicket deliver(const PrintJob& job) override;

private:
    PrinterStatus readStatusLocked();
    PrinterStatus askStatus(bool& lost);
    QImage rasterOf(const PrintJob& job, bool reprint) const;
    bool waitForProof(const QByteArray& digits, QString& why);
    void setLast(const PrinterStatus& s);

    escpos::PrinterConfig m_config;
    const std::atomic<int>& m_lang;
    std::timed_mutex m_busy;
    std::unique_ptr<escpos::Link> m_link;
    std::mutex m_lastLock;
    PrinterStatus m_last{PrinterCondition::Offline, QStringLiteral("not asked yet")};
    escpos::UncertainJobs m_uncertain;
    std::atomic<bool> m_noIds{false};
    int m_nextId;
};

// The ESC/POS printers of the settings file beside the system's printers (next,
// may be null): their names come after the system's, and a name that is not one
// of them is handed to the system's backend.
class EscPosBackend : public PrinterBackend
{
public:
    EscPosBackend(const QList<escpos::PrinterConfig>& printers, PrinterBackend* next);
    ~EscPosBackend() override;

    QStringList printerNames() const override;
    PrintCanvas& selectPrinter(const QString& name) override;
    QString defaultPrinterName() const override;
    PrinterStatus printerStatus(const QString& name) override;
    PrinterJobState jobState(const QString& printer, int jobId) override;
    int findJob(const QString& printer, const QString& jobName) override;

    // The language of the reprint mark (a code page, as LangCodePage).
    void setLangCodePage(int cp) { m_lang = cp; }
    EscPosPrinter* printer(const QString& name) const;

private:
    std::atomic<int> m_lang{0};
    QList<std::shared_ptr<EscPosPrinter>> m_printers;
    PrinterBackend* m_next;
};

// The "EscPosPrinters" section of the settings file: one key per printer, its
// name, and its address with options. Entries that do not parse are left out,
// each with its reason in errors.
QList<escpos::PrinterConfig> ReadEscPosPrinters(const QList<QPair<QString, QString>>& entries,
                                                QStringList* errors);

} // namespace kova
