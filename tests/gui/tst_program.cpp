// The program itself, run as a process offscreen (as on a shop box without a desktop)
// from a folder of its own, against the cloud simulator.
#include "app/program/SingleInstance.h"
#include "support/CloudSimProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace kova;

namespace {

const QString ExeName = QStringLiteral("DuridEvoreKova");

QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A program folder: the executable copied in, a settings file, and two runtime
// folders of the test's own (a desktop session's and another's).
class ProgramFolder
{
public:
    bool make(const CloudSimProcess& sim, const QStringList& extraIni = {})
    {
        for (const QString& dir : {runtimeDir(), otherRuntimeDir()}) {
            if (!m_dir.isValid() || !QDir().mkpath(dir) ||
                !QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                return false;
        }
        if (!QFile::copy(QStringLiteral(KOVA_EXE), exe()))
            return false;
        QStringList ini{QStringLiteral("[KovaCloud]"),
                        QStringLiteral("open_app_id=") + sim.appId(),
                        QStringLiteral("open_app_key=") + sim.appKey(),
                        QStringLiteral("open_app_root=") + sim.apiRoot(),
                        QStringLiteral("Shop_id=1024"),
                        QStringLiteral("[Format]"),
                        QStringLiteral("FromTime=00:00:00"),
                        QStringLiteral("ToTime=23:59:59")};
        ini << extraIni;
        QFile f(m_dir.filePath(QStringLiteral("DavarOzav.ini")));
        return f.open(QIODevice::WriteOnly) && f.write(ini.join(QLatin1Char('\n')).toUtf8() + '\n') > 0;
    }

    QString path() const { return m_dir.path(); }
    QString exe() const { return m_dir.filePath(ExeName); }
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("runtime")); }
    QString otherRuntimeDir() const { return m_dir.filePath(QStringLiteral("runtime2")); }
    QString lockFile() const { return m_dir.filePath(ExeName + QStringLiteral(".lock")); }
    QString log() const { return fileText(m_dir.filePath(QStringLiteral("DavarOzav.log"))); }

    // Starts the program as a shop box would, without a desktop. runtime: the value of
    // XDG_RUNTIME_DIR (empty: unset, as for a service or a script started by cron).
    std::unique_ptr<QProcess> start(const QString& runtime) const
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (!runtime.isEmpty())
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(path());
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(exe(), {});
        return p;
    }
    std::unique_ptr<QProcess> start() const { return start(runtimeDir()); }

private:
    QTemporaryDir m_dir;
};

// Ends a process of this test that is still running.
void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
    }
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondStartEndsTheFirst_data();
    void secondStartEndsTheFirst();
    void processMerelyNamedLikeTheProgramIsLeftAlone();
    void printsReceiptsOffscreen();

private:
    CloudSimProcess m_sim;
};

void TestProgram::initTestCase()
{
    CloudSimProcess::Options o;
    o.scenario = QStringLiteral(KOVA_GUI_DATA_DIR "/window.json");
    QVERIFY(m_sim.start(o));
}

void TestProgram::secondStartEndsTheFirst_data()
{
    // The second start's runtime folder, against the first's (a desktop session's).
    QTest::addColumn<int>("secondRuntime");
    QTest::newRow("same environment") << 0;
    QTest::newRow("another runtime folder") << 1;
    QTest::newRow("no runtime folder") << 2;
}

void TestProgram::secondStartEndsTheFirst()
{
    QFETCH(int, secondRuntime);
    ProgramFolder folder;
    QVERIFY(folder.make(m_sim));
    auto first = folder.start();
    QVERIFY(first->waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(SingleInstance::LockHolder(folder.lockFile()), pid_t(first->processId()),
                              15000);
    QTRY_VERIFY_WITH_TIMEOUT(folder.log().contains(QStringLiteral(" S001 测试一店\r\n")), 15000);

    const QString runtimes[] = {folder.runtimeDir(), folder.otherRuntimeDir(), QString()};
    auto second = folder.start(runtimes[secondRuntime]);
    QVERIFY(second->waitForStarted());
    // The first ends (cleanly: it logs "Exited"), the second goes on and holds the lock.
    QVERIFY(first->waitForFinished(20000));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(SingleInstance::LockHolder(folder.lockFile()), pid_t(second->processId()),
                              15000);
    QTest::qWait(1000);
    QCOMPARE(second->state(), QProcess::Running);
    const QString log = folder.log();
    QCOMPARE(log.count(QStringLiteral(" Start...10.3.1\r\n")), 2);
    QCOMPARE(log.count(QStringLiteral(" Exited\r\n")), 1);

    stop(*second);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(folder.log().endsWith(QStringLiteral(" Exited\r\n")));
    QCOMPARE(SingleInstance::LockHolder(folder.lockFile()), pid_t(0));
}

void TestProgram::processMerelyNamedLikeTheProgramIsLeftAlone()
{
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    // Another program that happens to carry the same file name, for the same user.
    QTemporaryDir elsewhere;
    const QString decoyPath = elsewhere.filePath(ExeName);
    QVERIFY(QFile::copy(sleep, decoyPath));
    QProcess decoy;
    decoy.start(decoyPath, {QStringLiteral("60")});
    QVERIFY(decoy.waitForStarted());
    QCOMPARE(SameUserExecutableName(pid_t(decoy.processId())), ExeName);

    ProgramFolder folder;
    QVERIFY(folder.make(m_sim));
    auto program = folder.start();
    QVERIFY(program->waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(SingleInstance::LockHolder(folder.lockFile()), pid_t(program->processId()),
                              15000);
    QTest::qWait(500);
    QCOMPARE(decoy.state(), QProcess::Running);
    QCOMPARE(program->state(), QProcess::Running);
    stop(*program);
    decoy.kill();
    decoy.waitForFinished();
}

void TestProgram::printsReceiptsOffscreen()
{
    ProgramFolder folder;
    QVERIFY(folder.make(m_sim, {QStringLiteral("PrintBill=1"), QStringLiteral("PrintPosBill=1"),
                                QStringLiteral("PrintDevID=1"), QStringLiteral("[Config]"),
                                QStringLiteral("BillPrintName=Receipt PDF")}));
    auto program = folder.start();
    QVERIFY(program->waitForStarted());
    // Nobody activates the window: the refresh timer starts all the same, the first
    // automatic poll comes about six seconds later and every paid order is printed once.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString receipts = folder.path() + QStringLiteral("/receipts/") + day;
    const QString dayFile = folder.path() + QStringLiteral("/log/") + day + QStringLiteral(".log");
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(receipts).entryList({QStringLiteral("*-receipt*.pdf")}, QDir::Files).size(), 4, 40000);
    QTRY_COMPARE_WITH_TIMEOUT(fileText(dayFile).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 4, 5000);
    for (const char* id : {"700001", "700002", "700004", "700005"})
        QVERIFY2(fileText(dayFile).contains(QLatin1String(id)), id);
    QVERIFY(!fileText(dayFile).contains(QStringLiteral("700003"))); // not paid
    const QStringList pdfs = QDir(receipts).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    QFile first(receipts + QLatin1Char('/') + pdfs.value(0));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QVERIFY(first.read(5) == "%PDF-");
    stop(*program);
    QCOMPARE(program->exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
