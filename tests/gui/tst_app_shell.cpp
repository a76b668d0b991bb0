// The program's shell around the window: the instance lock and the exit-time copies.
#include "app/program/ExitCopies.h"
#include "app/program/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QDir>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kova;

namespace {

// A failed open or a short write gives false. An empty perms leaves the permissions the file was
// created with; any other value is set after closing.
bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions perms = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return perms == QFile::Permissions() || QFile::setPermissions(path, perms);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file reads as "<missing>", so a failed comparison shows a telling value rather
    // than an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestAppShell : public QObject
{
    Q_OBJECT
private slots:
    void exitCopies_data();
    void exitCopies();
    void copyReplacesARunningFileByRename();
    void exitCopiesMadeAsTheyExist();
    void lockTakenInAFreeFolder();
    void startingProcessNeverEndsItself();
    void lockHolderOfAnotherProgramIsLeftAlone();
    void debugInstanceName();
};

// In the first row the main name copies its pending ".001" update onto the name with "1". In the
// second, the copy running as "...1" gets its own update and then replaces the main name. In the
// third, a "1" in the folder name does not count as the suffix.
void TestAppShell::exitCopies_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QStringList>("copies"); // from, to, from, to ...
    QTest::newRow("main name") << QStringLiteral("/opt/kova/DuridEvoreKova")
                               << QStringList{QStringLiteral("/opt/kova/DuridEvoreKova.001"),
                                              QStringLiteral("/opt/kova/DuridEvoreKova1")};
    QTest::newRow("copy running as ...1") << QStringLiteral("/opt/kova/DuridEvoreKova1")
                                          << QStringList{QStringLiteral("/opt/kova/DuridEvoreKova1.001"),
                                                         QStringLiteral("/opt/kova/DuridEvoreKova11"),
                                                         QStringLiteral("/opt/kova/DuridEvoreKova1"),
                                                         QStringLiteral("/opt/kova/DuridEvoreKova")};
    QTest::newRow("a 1 in the folder only") << QStringLiteral("/opt/kova1/DuridEvoreKova")
                                            << QStringList{QStringLiteral("/opt/kova1/DuridEvoreKova.001"),
                                                           QStringLiteral("/opt/kova1/DuridEvoreKova1")};
}

void TestAppShell::exitCopies()
{
    QFETCH(QString, exe);
    QFETCH(QStringList, copies);
    QList<ExitCopy> expected;
    // The flat list is paired two at a time; the i + 1 bound drops an odd last entry.
    for (int i = 0; i + 1 < copies.size(); i += 2)
        expected.append({copies[i], copies[i + 1]});
    // ExitCopiesFor works on paths only, so no file under /opt need exist, and the order of the
    // pairs is compared too.
    QCOMPARE(ExitCopiesFor(exe), expected);
}

void TestAppShell::copyReplacesARunningFileByRename()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("DuridEvoreKova.001"));
    const QString to = dir.filePath(QStringLiteral("DuridEvoreKova1"));
    // Owner rwx plus group rx is 0750, which is checked on the target after the replace.
    QVERIFY(writeFile(from, "new build",
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup));
    QVERIFY(writeFile(to, "old build"));
    // The target is in use (as a running executable is): its open copy must stay intact.
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    struct stat before
    {
    };
    // The inode of the open target is recorded to show later that a new file took the name, not
    // new bytes written into the old one.
    QVERIFY(::fstat(fd, &before) == 0);

    QVERIFY(ReplaceFileWithCopy(from, to));
    char buf[32] = {};
    // Reading through the old descriptor still gives the 9 bytes of "old build", so the file held
    // open was not overwritten.
    QCOMPARE(::pread(fd, buf, sizeof buf - 1, 0), ssize_t(9));
    QCOMPARE(QByteArray(buf), QByteArray("old build"));
    ::close(fd);
    QCOMPARE(readFile(to), QByteArray("new build"));
    struct stat after
    {
    };
    QVERIFY(::stat(QFile::encodeName(to).constData(), &after) == 0);
    // A different inode means the name now points at another file.
    QVERIFY(after.st_ino != before.st_ino);
    QCOMPARE(after.st_mode & 0777, 0750u); // still runnable
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A missing source gives false and leaves the target as it was.
    QVERIFY(!ReplaceFileWithCopy(dir.filePath(QStringLiteral("missing")), to));
    QCOMPARE(readFile(to), QByteArray("new build"));
}

void TestAppShell::exitCopiesMadeAsTheyExist()
{
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("DuridEvoreKova"));
    QVERIFY(writeFile(exe, "main"));
    QCOMPARE(MakeExitCopies(exe), 0); // no update waiting: nothing copied
    QVERIFY(!QFileInfo::exists(exe + QLatin1Char('1')));

    // The copy running under the name with "1" puts itself in place of the main name.
    const QString second = dir.filePath(QStringLiteral("DuridEvoreKova1"));
    QVERIFY(writeFile(second, "second"));
    // Running as "...1" with no "...1.001" beside it, only the copy onto the main name is made,
    // hence a count of 1.
    QCOMPARE(MakeExitCopies(second), 1);
    QCOMPARE(readFile(exe), QByteArray("second"));

    // Now the main name has a pending update, which goes onto the name with "1" and replaces
    // "second".
    QVERIFY(writeFile(exe + QStringLiteral(".001"), "update"));
    QCOMPARE(MakeExitCopies(exe), 1);
    QCOMPARE(readFile(second), QByteArray("update"));
}

void TestAppShell::lockTakenInAFreeFolder()
{
    QTemporaryDir dir;
    {
        SingleInstance instance(QStringLiteral("DuridEvoreKova"), dir.path());
        // A lock file nobody holds reports holder 0.
        QCOMPARE(SingleInstance::LockHolder(instance.lockFilePath()), pid_t(0));
        const SingleInstance::Outcome out = instance.acquire();
        QVERIFY(out.held);
        QVERIFY(out.ended.isEmpty());
        QCOMPARE(SingleInstance::LockHolder(instance.lockFilePath()), ::getpid());
        // Other users may neither read nor write the lock file.
        QCOMPARE(QFileInfo(instance.lockFilePath()).permissions() & (QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }
    // Released with the object (and by the kernel with the process, however it ends).
    QCOMPARE(SingleInstance::LockHolder(dir.filePath(QStringLiteral("DuridEvoreKova.lock"))), pid_t(0));
}

void TestAppShell::startingProcessNeverEndsItself()
{
    QTemporaryDir dir;
    // Using this binary's own file name as the instance name makes the holder's executable name
    // match it, so only its being this very process remains as the case under test.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    SingleInstance first(self, dir.path());
    QVERIFY(first.acquire().held);
    // A second claim from this very process: the holder is itself, which is never ended.
    SingleInstance second(self, dir.path());
    const SingleInstance::Outcome out = second.acquire(300);
    QVERIFY(!out.held);
    QVERIFY(out.ended.isEmpty());
}

void TestAppShell::lockHolderOfAnotherProgramIsLeftAlone()
{
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (flock.isEmpty())
        QSKIP("flock(1) is not installed");
    QTemporaryDir dir;
    const QString lock = dir.filePath(QStringLiteral("DuridEvoreKova.lock"));
    // Another program holds the lock file and has written its own id into it.
    QProcess holder;
    // flock -x holds the lock while the shell writes its own pid into the file and then execs
    // sleep, so the recorded pid is that of a sleep process.
    holder.start(flock, {QStringLiteral("-x"), lock, QStringLiteral("-c"),
                         QStringLiteral("echo $$ > '%1'; exec sleep 30").arg(lock)});
    QVERIFY(holder.waitForStarted());
    // QTRY_VERIFY polls, since the shell may not have written its pid yet.
    QTRY_VERIFY(SingleInstance::LockHolder(lock) > 0);
    const pid_t other = SingleInstance::LockHolder(lock);
    // The holder runs as sleep, not as a program of the instance's name, and acquire must leave it
    // running.
    QCOMPARE(SameUserExecutableName(other), QStringLiteral("sleep"));

    SingleInstance instance(QStringLiteral("DuridEvoreKova"), dir.path());
    const SingleInstance::Outcome out = instance.acquire(300);
    QVERIFY(out.ended.isEmpty());
    QVERIFY(!out.held);
    QVERIFY(::kill(other, 0) == 0); // still running
    ::kill(other, SIGKILL);
    // The sleep was killed first through its own pid, because it runs under flock rather than as
    // the QProcess itself. Then flock is ended and reaped.
    holder.kill();
    holder.waitForFinished();
}

void TestAppShell::debugInstanceName()
{
    QCOMPARE(DebugInstanceName(QStringLiteral("DuridEvoreKova")), QStringLiteral("DuridEvoreKova_debug"));
    // For this process, SameUserExecutableName gives the test binary's file name; for pid 0 it
    // gives an empty string.
    QCOMPARE(SameUserExecutableName(::getpid()),
             QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QCOMPARE(SameUserExecutableName(0), QString());
}

// QTEST_GUILESS_MAIN makes a QCoreApplication, so applicationFilePath works without a display.
QTEST_GUILESS_MAIN(TestAppShell)
#include "tst_app_shell.moc"
