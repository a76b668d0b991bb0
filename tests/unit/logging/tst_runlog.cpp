/*
 * Checks RunLog, mostly against a ManualClock so the stamps are fixed. Each WriteLog line gets a
 * month-day stamp with the time to the millisecond. It goes to the file in UTF-8, ending in CR LF,
 * after a header when the file is new. It also goes to a memo kept in memory. The memo and the
 * event counter keep working when the file cannot be written. The memo is bounded while the file
 * keeps every line. Lines written from two threads at once arrive whole, once and in each thread's
 * order, also to a follower attached midway.
 */
#include "logging/Clock.h"
#include "logging/RunLog.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

using namespace kova;

namespace {

// Expected header: two CR LF lines naming the computer passed as RunLog's third argument, written
// before the first line whenever the file does not exist yet.
const QByteArray Header = "*******======================*****\r\n"
                          "Generate Log in computer: SHOP-PC Version=10.3.1\r\n";

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

// 31 July, 18:05:09.042 local time.
QDateTime exitTime()
{
    // The 42 ms appear as .042 in every stamp built from this time.
    return QDateTime(QDate(2024, 7, 31), QTime(18, 5, 9, 42));
}

} // namespace

class TestRunLog : public QObject
{
    Q_OBJECT
private slots:
    void fileBytes_data();
    void fileBytes();
    void headerAgainAfterDelete();
    void unwritableFileKeepsMemo_data();
    void unwritableFileKeepsMemo();
    void eventCount_data();
    void eventCount();
    void memoBoundedFileKeepsAll();
    void writtenFromTwoThreadsAtOnce();
};

// Each row writes its texts 1 ms apart, starting at exitTime(), into a new file.
void TestRunLog::fileBytes_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("memo");

    QTest::newRow("first line gets the header")
        << QStringList{QStringLiteral("Exited")} << Header + "07-31 18:05:09.042 Exited\r\n"
        << QStringList{QStringLiteral("07-31 18:05:09.042 Exited")};
    QTest::newRow("second line, no second header")
        << QStringList{QStringLiteral("Start...10.3.1"), QStringLiteral("0012 Main St")}
        << Header + "07-31 18:05:09.042 Start...10.3.1\r\n07-31 18:05:09.043 0012 Main St\r\n"
        << QStringList{QStringLiteral("07-31 18:05:09.042 Start...10.3.1"),
                       QStringLiteral("07-31 18:05:09.043 0012 Main St")};
    // The text's own CR LF is written unchanged: a single stamp, then the inner break, then the
    // closing CR LF; the memo keeps it as one entry.
    QTest::newRow("CR LF inside a text: one stamp, two lines")
        << QStringList{QStringLiteral("Print80_draw ERR\r\nno paper")}
        << Header + "07-31 18:05:09.042 Print80_draw ERR\r\nno paper\r\n"
        << QStringList{QStringLiteral("07-31 18:05:09.042 Print80_draw ERR\r\nno paper")};
    // An empty text still gets the stamp and the blank after it.
    QTest::newRow("empty text: stamp and its blank")
        << QStringList{QString()} << Header + "07-31 18:05:09.042 \r\n"
        << QStringList{QStringLiteral("07-31 18:05:09.042 ")};
    // The file holds the text's UTF-8 bytes.
    QTest::newRow("chinese text in UTF-8")
        << QStringList{QStringLiteral("获取数据")}
        << Header + "07-31 18:05:09.042 \xe8\x8e\xb7\xe5\x8f\x96\xe6\x95\xb0\xe6\x8d\xae\r\n"
        << QStringList{QStringLiteral("07-31 18:05:09.042 获取数据")};
}

void TestRunLog::fileBytes()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, memo);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("DavarOzav.log"));
    // Advancing 1 ms after each write makes the second row's stamps .042 and .043; the memo holds
    // the same stamped lines without CR LF.
    ManualClock clock(exitTime());
    RunLog log(clock, path, QStringLiteral("SHOP-PC"));
    for (const QString& t : texts) {
        log.WriteLog(1, t, false);
        clock.advanceMs(1);
    }
    QCOMPARE(readAll(path), file);
    QCOMPARE(log.memoLines(), memo);
}

void TestRunLog::headerAgainAfterDelete()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DavarOzav.log"));
    ManualClock clock(QDateTime(QDate(2024, 1, 2), QTime(0, 0, 0, 5)));
    RunLog log(clock, path, QStringLiteral("SHOP-PC"));
    log.WriteLog(1, QStringLiteral("a"), false);
    // With the file gone, the next write starts a new file and writes the header again, while the
    // memo still keeps both lines.
    QVERIFY(QFile::remove(path));
    log.WriteLog(2, QStringLiteral("b"), false);
    QCOMPARE(readAll(path), Header + "01-02 00:00:00.005 b\r\n");
    QCOMPARE(log.memoLines().size(), 2);
    // The header names the same version as the start line.
    QVERIFY(RunLog::HeaderBytes(QStringLiteral("SHOP-PC"))
                .endsWith(QByteArray(QByteArray(" Version=") + KOVA_VERSION + "\r\n")));
}

// However the file write fails, the memo gets the line and WriteLog returns normally.
void TestRunLog::unwritableFileKeepsMemo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("path is a folder") << QStringLiteral("folder");
    QTest::newRow("folder does not exist") << QStringLiteral("missing");
    QTest::newRow("read-only file") << QStringLiteral("readonly");
}

void TestRunLog::unwritableFileKeepsMemo()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("DavarOzav.log"));
    QByteArray before;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("DavarOzav.log")));
    } else if (kind == QLatin1String("missing")) {
        path = dir.filePath(QStringLiteral("nowhere/DavarOzav.log"));
    } else {
        // Root ignores the missing write permission, so the read-only case would not fail for
        // root.
        if (::geteuid() == 0)
            QSKIP("root writes to read-only files");
        before = Header + "01-01 00:00:00.000 old\r\n";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner));
    }
    ManualClock clock(exitTime());
    RunLog log(clock, path, QStringLiteral("SHOP-PC"));
    // Passing true counts the line, so the counter reaches 1 even though the file write fails.
    log.WriteLog(2, QStringLiteral("ApplicationEvents1Exception boom"), true);
    QCOMPARE(log.memoLines(),
             QStringList{QStringLiteral("07-31 18:05:09.042 ApplicationEvents1Exception boom")});
    QCOMPARE(log.LogEventCount(), 1);
    if (kind == QLatin1String("missing"))
        QVERIFY(!QDir(dir.filePath(QStringLiteral("nowhere"))).exists()); // a missing folder is not created
    if (kind == QLatin1String("readonly"))
        QCOMPARE(readAll(path), before);
}

// delta is the change to the counter from one write. A counted line adds 1. Text containing 'lost
// connection to' in any letter case adds 100, so the two together add 101. A double blank or a
// missing 'to' breaks the match.
void TestRunLog::eventCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("counted");
    QTest::addColumn<int>("delta");
    QTest::newRow("plain") << QStringLiteral("Exited") << false << 0;
    QTest::newRow("plain, counted") << QStringLiteral("ApplicationEvents1Exception x") << true << 1;
    QTest::newRow("lost connection, capitals")
        << QStringLiteral("Socket Error # 10054 LOST CONNECTION TO host") << false << 100;
    QTest::newRow("lost connection, counted")
        << QStringLiteral("lost connection to 127.0.0.1") << true << 101;
    QTest::newRow("mixed case") << QStringLiteral("Lost Connection To") << false << 100;
    QTest::newRow("words apart do not match") << QStringLiteral("lost  connection to") << false << 0;
    QTest::newRow("without 'to'") << QStringLiteral("lost connection") << true << 1;
}

void TestRunLog::eventCount()
{
    QFETCH(QString, text);
    QFETCH(bool, counted);
    QFETCH(int, delta);
    ManualClock clock;
    // An empty path is given here; only the counter, the signal and the memo are checked.
    RunLog log(clock, QString(), QStringLiteral("SHOP-PC"));
    log.WriteLog(2, QStringLiteral("counted first"), true);
    // The spy starts after the first counted write, so it sees exactly one eventCountChanged for
    // the row's write, even when that write adds 101.
    QSignalSpy spy(&log, &RunLog::eventCountChanged);
    log.WriteLog(3, text, counted);
    QCOMPARE(log.LogEventCount(), 1 + delta);
    QCOMPARE(spy.size(), delta == 0 ? 0 : 1);
    // Plain memo lines never count.
    log.AddMemoLine(text);
    QCOMPARE(log.LogEventCount(), 1 + delta);
}

void TestRunLog::memoBoundedFileKeepsAll()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DavarOzav.log"));
    ManualClock clock(exitTime());
    RunLog log(clock, path, QStringLiteral("SHOP-PC"));
    // The memo keeps 10000 lines by default; lowered to 3, the five adds below keep only the last
    // three, dropping the oldest first.
    QCOMPARE(log.memoLimit(), 10000);
    log.setMemoLimit(3);
    QSignalSpy spy(&log, &RunLog::memoLineAdded);
    for (int i = 1; i <= 4; ++i)
        log.WriteLog(1, QString::number(i), false);
    log.AddMemoLine(QStringLiteral("Http Reply:{}"));
    QCOMPARE(log.memoLines(),
             (QStringList{QStringLiteral("07-31 18:05:09.042 3"), QStringLiteral("07-31 18:05:09.042 4"),
                          QStringLiteral("Http Reply:{}")}));
    // memoLineAdded fires for all five lines, including the two dropped later, and its argument is
    // the line as stored.
    QCOMPARE(spy.size(), 5);
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Http Reply:{}"));
    // The file has every stamped line and no plain memo line.
    QCOMPARE(readAll(path), Header + "07-31 18:05:09.042 1\r\n07-31 18:05:09.042 2\r\n"
                                     "07-31 18:05:09.042 3\r\n07-31 18:05:09.042 4\r\n");
}

void TestRunLog::writtenFromTwoThreadsAtOnce()
{
    // The engine's thread and the window's write at once, while the window follows the
    // memo from its own thread: every line whole, once, in the file and in the memo,
    // and the follower gets each line exactly once (the lines so far, then the rest).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DavarOzav.log"));
    SystemClock clock;
    RunLog log(clock, path, QStringLiteral("SHOP-PC"));
    constexpr int PerThread = 2000;
    // This line comes before both threads' lines, hence 2 * PerThread + 1 and memo.mid(1) below.
    log.WriteLog(1, QStringLiteral("before"), false);

    QThread engineThread;
    QObject onEngine;
    onEngine.moveToThread(&engineThread);
    engineThread.start();
    // Runs on engineThread, since onEngine lives there, writing counted lines while this thread's
    // loop writes uncounted ones.
    QMetaObject::invokeMethod(&onEngine, [&log] {
        for (int i = 0; i < PerThread; ++i)
            log.WriteLog(2, QStringLiteral("engine %1").arg(i), true);
    });
    QStringList followed;
    QObject window;
    for (int i = 0; i < PerThread; ++i) {
        log.WriteLog(2, QStringLiteral("window %1").arg(i), false);
        // The follower attaches halfway: the first callback gets the lines so far and the second
        // gets each later line, both with window as context.
        if (i == PerThread / 2)
            log.attachMemo(
                &window, [&](const QStringList& lines) { followed = lines; },
                [&](const QString& line) { followed.append(line); });
    }
    engineThread.quit();
    // quit takes effect once the queued loop has ended; wait gives it 30 s.
    QVERIFY(engineThread.wait(30000));

    // Only the engine's lines were counted, so the count is PerThread.
    QCOMPARE(log.LogEventCount(), PerThread);
    const QStringList memo = log.memoLines();
    QCOMPARE(memo.size(), 2 * PerThread + 1);
    // QTRY_COMPARE processes events until the follower has caught up; after that its copy must
    // equal the memo line for line.
    QTRY_COMPARE(followed.size(), memo.size());
    QCOMPARE(followed, memo);
    // Each thread's lines in its own order, none torn.
    int nextEngine = 0, nextWindow = 0;
    for (const QString& line : memo.mid(1)) {
        // Strips the stamp by the length of a current stamp, relying on every stamp having the
        // same width.
        const QString text = line.mid(RunLog::StampText(QDateTime::currentDateTime()).size());
        if (text.startsWith(QLatin1String("engine ")))
            QCOMPARE(text, QStringLiteral("engine %1").arg(nextEngine++));
        else
            QCOMPARE(text, QStringLiteral("window %1").arg(nextWindow++));
    }
    QCOMPARE(nextEngine, PerThread);
    QCOMPARE(nextWindow, PerThread);
    const QList<QByteArray> fileLines = readAll(path).split('\n');
    // Splitting on LF gives 2 header lines, 4001 log lines and one empty piece after the last LF,
    // 4004 in all.
    QCOMPARE(fileLines.size(), 2 + 2 * PerThread + 1 + 1); // header, lines, the empty rest
}

QTEST_GUILESS_MAIN(TestRunLog)
#include "tst_runlog.moc"
