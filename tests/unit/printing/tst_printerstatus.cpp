// A printer's condition from CUPS's own words: printer-state, the reasons with
// their suffixes, and whether the queue accepts jobs; the most urgent one wins.

#include "printing/PrinterStatus.h"

#include <QTest>

using namespace kova;

// QTest columns and QFETCH need the enum registered as a metatype.
Q_DECLARE_METATYPE(kova::PrinterCondition)

class TestPrinterStatus : public QObject
{
    Q_OBJECT
private slots:
    void fromCups_data();
    void fromCups();
    void faultsAndTakingJobs_data();
    void faultsAndTakingJobs();
};

// States 3, 4 and 5 are idle, processing and stopped, as the row names show. A keyword counts bare
// or with an -error, -warning or -report suffix, but must match whole. The words column is the
// reasons trimmed, without none, joined by commas; unknown keywords stay in it but leave the
// condition Ready.
void TestPrinterStatus::fromCups_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<PrinterCondition>("condition");
    QTest::addColumn<QString>("words");

    using C = PrinterCondition;
    // Builds a QStringList from Latin-1 literals to keep the rows short.
    const auto r = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* s : list)
            out << QString::fromLatin1(s);
        return out;
    };
    QTest::newRow("idle, none") << 3 << r({"none"}) << true << C::Ready << QString();
    QTest::newRow("processing, no reasons") << 4 << QStringList() << true << C::Ready << QString();
    QTest::newRow("stopped by state alone") << 5 << r({"none"}) << true << C::Stopped << QString();
    QTest::newRow("paused keyword") << 5 << r({"paused"}) << true << C::Stopped << QStringLiteral("paused");
    // Each keyword with and without the suffixes CUPS and the devices add.
    QTest::newRow("media-empty") << 3 << r({"media-empty"}) << true << C::PaperOut
                                 << QStringLiteral("media-empty");
    QTest::newRow("media-empty-error")
        << 3 << r({"media-empty-error"}) << true << C::PaperOut << QStringLiteral("media-empty-error");
    QTest::newRow("media-needed-report")
        << 4 << r({"media-needed-report"}) << true << C::PaperOut << QStringLiteral("media-needed-report");
    // A paper jam is reported as PaperOut, not as a condition of its own.
    QTest::newRow("media-jam-error") << 4 << r({"media-jam-error"}) << true << C::PaperOut
                                     << QStringLiteral("media-jam-error");
    QTest::newRow("cover-open-warning")
        << 3 << r({"cover-open-warning"}) << true << C::CoverOpen << QStringLiteral("cover-open-warning");
    // A door counts the same as a cover.
    QTest::newRow("door-open") << 3 << r({"door-open-error"}) << true << C::CoverOpen
                               << QStringLiteral("door-open-error");
    QTest::newRow("offline-report") << 4 << r({"offline-report"}) << true << C::Offline
                                    << QStringLiteral("offline-report");
    // Connecting to the device counts as Offline.
    QTest::newRow("connecting-to-device")
        << 4 << r({"connecting-to-device"}) << true << C::Offline << QStringLiteral("connecting-to-device");
    QTest::newRow("media-low-report")
        << 3 << r({"media-low-report"}) << true << C::PaperLow << QStringLiteral("media-low-report");
    // Reasons CUPS gives that are no fault of the printer.
    QTest::newRow("unknown keyword") << 3 << r({"cups-missing-filter-warning"}) << true << C::Ready
                                     << QStringLiteral("cups-missing-filter-warning");
    // Ending in media-empty-error is not enough: the whole word must be a known keyword.
    QTest::newRow("a keyword only ending like one") << 3 << r({"other-media-empty-error"}) << true << C::Ready
                                                    << QStringLiteral("other-media-empty-error");
    // Blanks are trimmed before matching, and none is left out of the words.
    QTest::newRow("blanks around words") << 3 << r({" media-empty-error ", "none"}) << true << C::PaperOut
                                         << QStringLiteral("media-empty-error");
    // The most urgent condition wins, whatever the order of the words.
    QTest::newRow("not accepting over all") << 5 << r({"media-empty-error", "paused"}) << false
                                            << C::NotAccepting << QStringLiteral("media-empty-error,paused");
    // Not accepting outranks even an idle state with no reasons; across these rows the order is
    // NotAccepting, PaperOut, CoverOpen, Offline, Stopped, PaperLow, Ready.
    QTest::newRow("not accepting, idle") << 3 << r({"none"}) << false << C::NotAccepting << QString();
    QTest::newRow("paper out over cover open")
        << 3 << r({"cover-open-error", "media-empty-error"}) << true << C::PaperOut
        << QStringLiteral("cover-open-error,media-empty-error");
    QTest::newRow("cover open over offline") << 4 << r({"offline-report", "cover-open"}) << true
                                             << C::CoverOpen << QStringLiteral("offline-report,cover-open");
    QTest::newRow("offline over stopped") << 5 << r({"paused", "offline-report"}) << true << C::Offline
                                          << QStringLiteral("paused,offline-report");
    // A stopped state beats a PaperLow reason, so media-low only shows while the printer is
    // otherwise running.
    QTest::newRow("stopped over paper low")
        << 5 << r({"media-low-report"}) << true << C::Stopped << QStringLiteral("media-low-report");
}

void TestPrinterStatus::fromCups()
{
    QFETCH(int, state);
    QFETCH(QStringList, reasons);
    QFETCH(bool, accepting);
    QFETCH(PrinterCondition, condition);
    QFETCH(QString, words);
    // StatusFromCups gives both the chosen condition and the reason words, and both are compared.
    const PrinterStatus status = StatusFromCups(state, reasons, accepting);
    QCOMPARE(status.condition, condition);
    QCOMPARE(status.reasons, words);
}

// Over these rows only Ready and PaperLow are not faults, and only NotAccepting, NotInstalled and
// NoPrinterChosen refuse jobs; Stopped, Offline and NotAnswering are faults that still take jobs.
void TestPrinterStatus::faultsAndTakingJobs_data()
{
    QTest::addColumn<PrinterCondition>("condition");
    QTest::addColumn<bool>("fault");
    QTest::addColumn<bool>("takesJobs");
    using C = PrinterCondition;
    QTest::newRow("ready") << C::Ready << false << true;
    QTest::newRow("paper low") << C::PaperLow << false << true;
    QTest::newRow("paper out") << C::PaperOut << true << true;
    QTest::newRow("cover open") << C::CoverOpen << true << true;
    QTest::newRow("offline") << C::Offline << true << true;
    QTest::newRow("stopped") << C::Stopped << true << true;
    QTest::newRow("not accepting") << C::NotAccepting << true << false;
    QTest::newRow("not installed") << C::NotInstalled << true << false;
    QTest::newRow("no printer chosen") << C::NoPrinterChosen << true << false;
    QTest::newRow("error") << C::Error << true << true;
    QTest::newRow("not answering") << C::NotAnswering << true << true;
}

void TestPrinterStatus::faultsAndTakingJobs()
{
    QFETCH(PrinterCondition, condition);
    QFETCH(bool, fault);
    QFETCH(bool, takesJobs);
    // Built with empty reasons, so fault() and takesJobs() are checked as functions of the
    // condition alone.
    const PrinterStatus status{condition, {}};
    QCOMPARE(status.fault(), fault);
    QCOMPARE(status.takesJobs(), takesJobs);
}

// Returns the failure count that main adds up.
int RunPrinterStatusTests(int argc, char** argv)
{
    TestPrinterStatus t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_printerstatus.moc"
