// The day file's save killed with SIGKILL at random moments, many times: the file
// always parses, holds every id whose save had returned, and its ids run on
// without gaps (each save adds one id to the whole list).
#include "app/engine/DayFile.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"

#include <QDir>
#include <QThread>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestDayFileKill : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileSaving();
};

void TestDayFileKill::killedWhileSaving()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log/20240506.log"));
    static const QRegularExpression wholeList(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+\n)*")));
    QRandomGenerator random(20240506);
    qint64 confirmed = 0; // the highest id whose save had returned before a kill
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        QProcess saver;
        saver.start(QStringLiteral(KOVA_DAYFILE_SAVER), {path});
        QVERIFY2(saver.waitForStarted(), qPrintable(saver.errorString()));
        // Let it save a few times, then kill it at a random moment.
        QVERIFY(saver.waitForReadyRead(10000));
        QThread::usleep(random.bounded(200, 20000));
        saver.kill(); // SIGKILL
        QVERIFY(saver.waitForFinished(10000));
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
        for (const QByteArray& line : saver.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                confirmed = qMax(confirmed, line.toLongLong());
        }

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(wholeList.match(text).hasMatch(),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(text.right(80))));
        const QStringList ids = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(
            ids.size() >= confirmed,
            qPrintable(
                QStringLiteral("round %1: %2 ids, %3 confirmed").arg(round).arg(ids.size()).arg(confirmed)));
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(ids.at(i).toLongLong(), qint64(i + 1));
    }
    QVERIFY(confirmed > rounds);

    // Loading clears the temporary files of the saves that were cut short.
    kova::ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(12, 0)));
    kova::RunLog log(clock, QString(), QStringLiteral("pc"));
    QVERIFY(kova::DayFile(clock, log, dir.path()).loadToday().size() >= confirmed);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("log"))).entryList(QDir::Files),
             QStringList{QStringLiteral("20240506.log")});
}

QTEST_GUILESS_MAIN(TestDayFileKill)
#include "tst_day_file_kill.moc"
