// Replacing a file: the new file appears whole under the asked mode, a reader of the
// old one keeps the old bytes, the folder is made, and a write that fails leaves the
// old file and no temporary file behind.

#include "logging/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kova;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestReplaceFile : public QObject
{
    Q_OBJECT
private slots:
    void replacesWithModeAndKeepsOpenReaders_data();
    void replacesWithModeAndKeepsOpenReaders();
    void failedWriteLeavesOldFile();
};

void TestReplaceFile::replacesWithModeAndKeepsOpenReaders_data()
{
    QTest::addColumn<uint>("mode");
    QTest::newRow("private (the settings file)") << 0600u;
    QTest::newRow("default") << 0644u;
    QTest::newRow("executable (an exit copy)") << 0750u;
}

void TestReplaceFile::replacesWithModeAndKeepsOpenReaders()
{
    QFETCH(uint, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new/folder/file"));
    QCOMPARE(ReplaceFile(path, "old"), QString()); // the folders are made
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(reader >= 0);

    const mode_t oldMask = ::umask(0077); // the mode is the asked one, whatever the umask
    const QString error = ReplaceFile(path, "new bytes", mode);
    ::umask(oldMask);
    QCOMPARE(error, QString());
    QCOMPARE(readAll(path), QByteArray("new bytes"));
    QCOMPARE(modeOf(path), mode_t(mode));
    char buf[16] = {};
    QCOMPARE(::pread(reader, buf, sizeof buf - 1, 0), ssize_t(3));
    QCOMPARE(QByteArray(buf), QByteArray("old"));
    ::close(reader);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("new/folder"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("file")});
}

void TestReplaceFile::failedWriteLeavesOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    QCOMPARE(ReplaceFile(path, "old"), QString());
    QString error;
    {
        // A disk that fills up half-way, even for root.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &lim);
        error = ReplaceFile(path, QByteArray(4096, 'x'));
        setrlimit(RLIMIT_FSIZE, &old);
    }
    QVERIFY(error.startsWith(QStringLiteral("cannot write the temporary file: ")));
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file")});
}

QTEST_GUILESS_MAIN(TestReplaceFile)
#include "tst_replacefile.moc"
