// What CUPS says about real queues on the local scheduler, through the CUPS
// backend: a queue's condition (ready, stopped, not accepting, removed, no
// default), a job followed by its ticket and its name to its end (completed,
// cancelled, held in a stopped queue), a printer reporting paper out (CUPS's IPP
// printer simulator on loopback) and a device that does not answer (a socket
// queue on a closed loopback port). Every queue and process made here is removed
// again. Skips, saying why, where the scheduler cannot run here (not root, no CUPS).

#include "logging/Error.h"
#include "printing/cups/CupsPrinter.h"
#include "support/CupsQueue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <functional>

using namespace kova;
using kova::test::QueueJobs;
using kova::test::RunTool;
using kova::test::SetUpQueue;

Q_DECLARE_METATYPE(kova::PrinterCondition)

namespace {

const QString Queue = QStringLiteral("KovaStatusTest");

QString Admin(const QString& tool)
{
    return QFile::exists(QStringLiteral("/usr/sbin/") + tool) ? QStringLiteral("/usr/sbin/") + tool : tool;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(100);
    }
    return true;
}

// A loopback port that nothing listens on (just closed again).
quint16 FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// A one-line job under a name of its own, handed to the queue.
JobTicket Submit(CupsPrinterBackend& backend, const QString& queue, const QString& jobName)
{
    PrintCanvas& canvas = backend.selectPrinter(queue);
    canvas.setPaperSize(QSize(780, 8000));
    PrintJob job;
    job.title = QStringLiteral("status test");
    job.name = jobName;
    canvas.BeginDoc(job);
    canvas.TextAt(jobName, QStringLiteral("Noto Sans Mono CJK SC"), 10, 2, 2, false);
    return canvas.EndDoc();
}

QString UniqueName(const QString& what)
{
    return QStringLiteral("test %1 %2").arg(what, QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
}

} // namespace

class TestCupsStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void queueCondition_data();
    void queueCondition();
    void emptyNameIsTheDefaultPrinter();
    void jobFoundByNameAndCompleted();
    void jobsHeldInAStoppedQueue();
    void rejectingQueueTakesNothing();
    void printerReportsPaperOut();
    void deviceThatDoesNotAnswer();

private:
    CupsPrinterBackend m_backend;
};

void TestCupsStatus::initTestCase()
{
    QString why;
    if (!SetUpQueue(Queue, &why))
        QSKIP(qPrintable(QStringLiteral("no CUPS scheduler on this machine: ") + why.trimmed()));
}

void TestCupsStatus::init()
{
    QString why;
    QVERIFY2(SetUpQueue(Queue, &why), qPrintable(why));
}

void TestCupsStatus::cleanupTestCase()
{
    RunTool(Admin(QStringLiteral("lpadmin")), {QStringLiteral("-x"), Queue});
}

void TestCupsStatus::queueCondition_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<PrinterCondition>("condition");
    QTest::addColumn<QString>("reasons");
    QTest::newRow("ready") << QString() << QStringList() << PrinterCondition::Ready << QString();
    QTest::newRow("stopped") << QStringLiteral("cupsdisable") << QStringList{Queue}
                             << PrinterCondition::Stopped << QStringLiteral("paused");
    QTest::newRow("not accepting") << QStringLiteral("cupsreject") << QStringList{Queue}
                                   << PrinterCondition::NotAccepting << QString();
    QTest::newRow("removed") << QStringLiteral("lpadmin") << QStringList{QStringLiteral("-x"), Queue}
                             << PrinterCondition::NotInstalled << QString();
}

void TestCupsStatus::queueCondition()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(PrinterCondition, condition);
    QFETCH(QString, reasons);
    if (!tool.isEmpty())
        RunTool(Admin(tool), args);
    const PrinterStatus status = m_backend.printerStatus(Queue);
    QCOMPARE(status.condition, condition);
    QCOMPARE(status.reasons, reasons);
    QCOMPARE(m_backend.printerNames().contains(Queue), condition != PrinterCondition::NotInstalled);
}

void TestCupsStatus::emptyNameIsTheDefaultPrinter()
{
    // The user's default (LPDEST) stands in for the system's: the scheduler's own
    // default is shared with everything else on this machine and is left alone.
    const QByteArray lpdest = qgetenv("LPDEST"), printer = qgetenv("PRINTER");
    const auto restore = qScopeGuard([&] {
        for (const auto& [key, value] : {std::pair{"LPDEST", lpdest}, std::pair{"PRINTER", printer}}) {
            if (value.isNull())
                qunsetenv(key);
            else
                qputenv(key, value);
        }
    });
    qunsetenv("PRINTER");
    qputenv("LPDEST", Queue.toUtf8());
    QCOMPARE(m_backend.defaultPrinterName(), Queue);
    QCOMPARE(m_backend.printerStatus(QString()).condition, PrinterCondition::Ready);
    QCOMPARE(m_backend.selectPrinter(QString()).printerName(), Queue);

    qunsetenv("LPDEST");
    if (RunTool(QStringLiteral("lpstat"), {QStringLiteral("-d")}).contains(QLatin1Char(':')))
        QSKIP("the scheduler has a default printer: no default is not tried here");
    QCOMPARE(m_backend.defaultPrinterName(), QString());
    QCOMPARE(m_backend.printerStatus(QString()).condition, PrinterCondition::NoPrinterChosen);
    QVERIFY_THROWS_EXCEPTION(PrinterUnavailable, m_backend.selectPrinter(QString()));
}

void TestCupsStatus::jobFoundByNameAndCompleted()
{
    const QString name = UniqueName(QStringLiteral("receipt"));
    QCOMPARE(m_backend.findJob(Queue, name), 0);
    const JobTicket ticket = Submit(m_backend, Queue, name);
    QCOMPARE(ticket.printer, Queue);
    QVERIFY(ticket.jobId > 0);
    QVERIFY(!ticket.printed); // taken, not yet printed
    QCOMPARE(m_backend.findJob(Queue, name), ticket.jobId);
    QVERIFY2(
        WaitFor([&] { return m_backend.jobState(Queue, ticket.jobId) == PrinterJobState::Completed; }, 60000),
        qPrintable(QString::number(int(m_backend.jobState(Queue, ticket.jobId)))));
    QCOMPARE(m_backend.findJob(Queue, name), ticket.jobId); // still found once done
    QCOMPARE(m_backend.jobState(Queue, ticket.jobId + 100000), PrinterJobState::Unknown);
    QCOMPARE(m_backend.findJob(QStringLiteral("KovaNoSuchQueue"), name), -1);
}

void TestCupsStatus::jobsHeldInAStoppedQueue()
{
    RunTool(Admin(QStringLiteral("cupsdisable")), {Queue});
    QCOMPARE(m_backend.printerStatus(Queue).condition, PrinterCondition::Stopped);
    const JobTicket kept = Submit(m_backend, Queue, UniqueName(QStringLiteral("kept")));
    const JobTicket cancelled = Submit(m_backend, Queue, UniqueName(QStringLiteral("cancelled")));
    QTest::qWait(1500);
    QCOMPARE(m_backend.jobState(Queue, kept.jobId), PrinterJobState::Waiting);
    QCOMPARE(m_backend.jobState(Queue, cancelled.jobId), PrinterJobState::Waiting);

    RunTool(QStringLiteral("cancel"), {QString::number(cancelled.jobId)});
    QVERIFY(WaitFor([&] { return m_backend.jobState(Queue, cancelled.jobId) == PrinterJobState::Cancelled; },
                    10000));
    QCOMPARE(m_backend.jobState(Queue, kept.jobId), PrinterJobState::Waiting);

    RunTool(Admin(QStringLiteral("cupsenable")), {Queue});
    QVERIFY(
        WaitFor([&] { return m_backend.jobState(Queue, kept.jobId) == PrinterJobState::Completed; }, 60000));
    QCOMPARE(m_backend.jobState(Queue, cancelled.jobId), PrinterJobState::Cancelled);
    QCOMPARE(m_backend.printerStatus(Queue).condition, PrinterCondition::Ready);
}

void TestCupsStatus::rejectingQueueTakesNothing()
{
    RunTool(Admin(QStringLiteral("cupsreject")), {Queue});
    const QList<int> before = QueueJobs(Queue, QStringLiteral("all"));
    PrintCanvas& canvas = m_backend.selectPrinter(Queue);
    QVERIFY_THROWS_EXCEPTION(PrinterUnavailable, canvas.CheckReady());
    QVERIFY_THROWS_EXCEPTION(PrinterUnavailable,
                             Submit(m_backend, Queue, UniqueName(QStringLiteral("refused"))));
    canvas.AbortDoc();
    QCOMPARE(QueueJobs(Queue, QStringLiteral("all")), before);
}

// CUPS's IPP printer simulator as the device of a queue. It runs a command for
// every job; the command here reports media-empty-error for as long as a flag
// file exists, then prints the job (a line in a file). The simulator needs a
// D-Bus system bus for its DNS-SD client even with advertising off: a private bus
// of its own, on which nothing is announced.
void TestCupsStatus::printerReportsPaperOut()
{
    const QString eve = QStandardPaths::findExecutable(
        QStringLiteral("ippeveprinter"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (eve.isEmpty() || dbus.isEmpty())
        QSKIP("ippeveprinter (cups-ipp-utils) or dbus-daemon is not installed");
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("paper-out")),
                  printed = dir.filePath(QStringLiteral("printed"));
    const QString command = dir.filePath(QStringLiteral("print.sh"));
    {
        QFile f(command);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\n"
                               "echo 'STATE: +media-empty-error' >&2\n"
                               "while [ -e '%1' ]; do sleep 0.2; done\n"
                               "echo 'STATE: -media-empty-error' >&2\n"
                               "echo \"$1\" >>'%2'\n")
                    .arg(flag, printed)
                    .toUtf8());
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    QFile(flag).open(QIODevice::WriteOnly);

    const QString bus = dir.filePath(QStringLiteral("bus"));
    QProcess busDaemon;
    busDaemon.start(dbus, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--address=unix:path=") + bus});
    QVERIFY(WaitFor([&] { return QFile::exists(bus); }, 10000));

    const quint16 port = FreePort();
    QProcess printer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus);
    printer.setProcessEnvironment(env);
    printer.setProcessChannelMode(QProcess::MergedChannels);
    const QString spool = dir.filePath(QStringLiteral("spool"));
    QDir().mkpath(spool);
    // -n localhost: it listens on 127.0.0.1 and ::1 only; -r off: no DNS-SD record.
    printer.start(eve,
                  {QStringLiteral("-n"), QStringLiteral("localhost"), QStringLiteral("-p"),
                   QString::number(port), QStringLiteral("-r"), QStringLiteral("off"), QStringLiteral("-c"),
                   command, QStringLiteral("-f"), QStringLiteral("application/pdf"), QStringLiteral("-d"),
                   spool, QStringLiteral("KovaPaperTest")});
    const auto stopAll = [&] {
        RunTool(Admin(QStringLiteral("lpadmin")), {QStringLiteral("-x"), QStringLiteral("KovaIppEveTest")});
        printer.kill();
        printer.waitForFinished();
        busDaemon.kill();
        busDaemon.waitForFinished();
    };
    const bool listening = WaitFor(
        [&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            return s.waitForConnected(200);
        },
        10000);
    if (!listening) {
        stopAll();
        QFAIL(qPrintable(QStringLiteral("ippeveprinter does not start: ") +
                         QString::fromUtf8(printer.readAll())));
    }

    const QString queue = QStringLiteral("KovaIppEveTest");
    const QString made = RunTool(Admin(QStringLiteral("lpadmin")),
                                 {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                  QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(port),
                                  QStringLiteral("-m"), QStringLiteral("everywhere")});
    const auto check = [&] {
        QVERIFY2(m_backend.printerNames().contains(queue), qPrintable(made));
        QCOMPARE(m_backend.printerStatus(queue).condition, PrinterCondition::Ready);
        const JobTicket ticket = Submit(m_backend, queue, UniqueName(QStringLiteral("paper")));

        // The device's reason comes through CUPS (as a warning on the local queue).
        PrinterStatus status;
        QVERIFY2(WaitFor(
                     [&] {
                         status = m_backend.printerStatus(queue);
                         return status.condition == PrinterCondition::PaperOut;
                     },
                     30000),
                 qPrintable(status.reasons + QStringLiteral("\n") + QString::fromUtf8(printer.readAll())));
        QVERIFY2(status.reasons.contains(QStringLiteral("media-empty")), qPrintable(status.reasons));
        QVERIFY(status.fault() && status.takesJobs());
        QCOMPARE(m_backend.jobState(queue, ticket.jobId), PrinterJobState::Waiting);
        QVERIFY(!QFile::exists(printed));

        QFile::remove(flag); // paper in
        QVERIFY(WaitFor([&] { return m_backend.jobState(queue, ticket.jobId) == PrinterJobState::Completed; },
                        60000));
        QVERIFY(WaitFor([&] { return m_backend.printerStatus(queue).condition == PrinterCondition::Ready; },
                        10000));
        QFile out(printed);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll().count('\n'), 1); // printed once
    };
    check();
    stopAll();
}

// A socket queue whose device is a closed loopback port: the job waits at the
// queue, and once something listens there it receives the document once.
void TestCupsStatus::deviceThatDoesNotAnswer()
{
    const QString queue = QStringLiteral("KovaSocketTest");
    const quint16 port = FreePort();
    RunTool(Admin(QStringLiteral("lpadmin")),
            {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
             QStringLiteral("socket://127.0.0.1:%1").arg(port), QStringLiteral("-P"),
             QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")});
    QTcpServer device;
    QList<QByteArray> documents; // one per connection
    const auto check = [&] {
        QVERIFY(m_backend.printerNames().contains(queue));
        const JobTicket ticket = Submit(m_backend, queue, UniqueName(QStringLiteral("socket")));
        QTest::qWait(4000);
        QCOMPARE(m_backend.jobState(queue, ticket.jobId), PrinterJobState::Waiting);
        // The socket backend retries a refused connection with a message only
        // ("The printer may not exist or is unavailable at this time."): CUPS
        // passes no state reason on, so the queue reads as ready while it prints.
        const PrinterStatus status = m_backend.printerStatus(queue);
        QCOMPARE(status.condition, PrinterCondition::Ready);
        QCOMPARE(status.reasons, QString());

        QObject::connect(&device, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* s = device.nextPendingConnection()) {
                const qsizetype index = documents.size();
                documents.append(QByteArray());
                QObject::connect(s, &QTcpSocket::readyRead,
                                 [&documents, s, index] { documents[index] += s->readAll(); });
            }
        });
        QVERIFY(device.listen(QHostAddress::LocalHost, port));
        QVERIFY(WaitFor([&] { return m_backend.jobState(queue, ticket.jobId) == PrinterJobState::Completed; },
                        90000));
        QTest::qWait(2000); // nothing sent twice
        QCOMPARE(documents.size(), 1);
        QVERIFY(documents.first().size() > 1000);
        QCOMPARE(m_backend.printerStatus(queue).condition, PrinterCondition::Ready);
    };
    check();
    device.close();
    RunTool(Admin(QStringLiteral("lpadmin")), {QStringLiteral("-x"), queue});
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestCupsStatus t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_cupsstatus.moc"
