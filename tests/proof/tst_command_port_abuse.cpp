// The running monitor's command port under abuse, over loopback: a peer sending
// 1 MiB without the command, 100 connections left idle, peers outside the
// allow-list. The monitor's memory stays bounded and a valid command from an
// allowed peer is still served (the day's summary is asked for from the service).
// The executable listens on its fixed port (2349): skips when that port is taken.
#include "proof/MonitorRig.h"
#include "support/CloudSimProcess.h"
#include "support/SimShop.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using namespace kova;
using namespace kova::proof;

namespace {

constexpr quint16 Port = 2349;
const QByteArray Command = QByteArrayLiteral("PrintGoodsSummary");

bool PortFree()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, Port);
}

std::unique_ptr<QTcpSocket> Connect(const QHostAddress& to)
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(to, Port);
    if (!s->waitForConnected(5000))
        return nullptr;
    return s;
}

} // namespace

class TestCommandPortAbuse : public QObject
{
    Q_OBJECT
private slots:
    void floodIdleAndStrangersLeaveTheCommandServed();
};

void TestCommandPortAbuse::floodIdleAndStrangersLeaveTheCommandServed()
{
    if (!PortFree())
        QSKIP("the command port 2349 is in use on this machine");
    CloudSimProcess sim;
    QVERIFY(kova::test::StartProofShop(sim));
    QTemporaryDir dir;
    MonitorRig rig(dir.path());
    QVERIFY(rig.writeSettings({
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_id"), sim.appId()},
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_key"), sim.appKey()},
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_root"), sim.apiRoot()},
        {QStringLiteral("KovaCloud"), QStringLiteral("Shop_id"), QStringLiteral("1024")},
        {QStringLiteral("Config"), QStringLiteral("BillPrintName"), QStringLiteral("Receipt PDF")},
        // Loopback only as 127.0.0.1: the same machine reached through another local
        // address is a stranger.
        {QStringLiteral("CommandPort"), QStringLiteral("AllowFrom"), QStringLiteral("127.0.0.1")},
    }));
    QVERIFY(rig.start());
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QTcpSocket> probe;
    while (!(probe = Connect(QHostAddress::LocalHost)) && t.elapsed() < 20000)
        QTest::qWait(200);
    QVERIFY2(probe, rig.output().constData());
    probe.reset();
    QTest::qWait(3000); // start-up work done
    const qint64 rssStart = rig.rssKb();
    auto summaries = [&] { return sim.requestsFor(QStringLiteral("order-report/area-goods-list")).size(); };

    // A valid command is served.
    {
        auto peer = Connect(QHostAddress::LocalHost);
        QVERIFY(peer);
        peer->write(Command);
        QVERIFY(peer->waitForBytesWritten(5000));
        QTRY_COMPARE_WITH_TIMEOUT(summaries(), qsizetype(1), 20000);
    }

    // 1 MiB without the command, four times over, from one peer each.
    for (int round = 0; round < 4; ++round) {
        auto peer = Connect(QHostAddress::LocalHost);
        QVERIFY(peer);
        const QByteArray junk(1 << 20, 'x');
        peer->write(junk);
        t.start();
        while (peer->bytesToWrite() > 0 && peer->state() == QAbstractSocket::ConnectedState &&
               t.elapsed() < 30000)
            peer->waitForBytesWritten(1000);
        QCOMPARE(peer->bytesToWrite(), qint64(0));
    }
    QTest::qWait(1000);
    QCOMPARE(summaries(), qsizetype(1));

    // 100 connections left idle.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 100; ++i) {
        auto s = Connect(QHostAddress::LocalHost);
        if (s)
            idle.push_back(std::move(s));
    }
    QTest::qWait(1000);

    // Strangers: the same machine through an address that is not in the list.
    const QHostAddress other(QStringLiteral("127.0.0.2"));
    for (int i = 0; i < 20; ++i) {
        QTcpSocket stranger;
        stranger.bind(other);
        stranger.connectToHost(QHostAddress::LocalHost, Port);
        if (stranger.waitForConnected(2000)) {
            stranger.write(Command);
            stranger.waitForBytesWritten(1000);
            if (stranger.state() != QAbstractSocket::UnconnectedState)
                stranger.waitForDisconnected(2000);
        }
    }
    QTest::qWait(1000);
    QCOMPARE(summaries(), qsizetype(1));

    // With all that going on, an allowed peer's command is still served.
    auto peer = Connect(QHostAddress::LocalHost);
    QVERIFY(peer);
    peer->write(Command);
    QVERIFY(peer->waitForBytesWritten(5000));
    QTRY_COMPARE_WITH_TIMEOUT(summaries(), qsizetype(2), 20000);

    const qint64 rssEnd = rig.rssKb();
    qInfo("monitor resident memory: %lld kB before the abuse, %lld kB after", rssStart, rssEnd);
    QVERIFY2(rssEnd - rssStart < 16 * 1024, "the monitor's memory grew by 16 MB or more");
    QVERIFY(rig.terminate());
    const QByteArray out = rig.output();
    QVERIFY2(out.contains("refused 127.0.0.2"), out.right(3000).constData());
}

QTEST_GUILESS_MAIN(TestCommandPortAbuse)
#include "tst_command_port_abuse.moc"
