// The command port over real loopback TCP connections: exactly "PrintGoodsSummary"
// per read runs the summary, anything else nothing; no reply, the connection stays
// open; peers outside the allow-list are refused; connections are bounded; and on
// the engine's thread the command prints the summary.
#include "app/engine/CommandPort.h"
#include "app/engine/Engine.h"
#include "app/engine/ReceiptPrinting.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "printing/RecordingCanvas.h"
#include "unit/engine/FakeOpenApi.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace kova;

namespace {

// A send, or (an empty chunk) a pause long enough for the port to read what came before.
using Chunks = QList<QByteArray>;
// The exact bytes the port acts on; the rows below show that a trailing CR LF, another letter
// case, a leading blank or two copies in one read each run nothing.
const QByteArray Cmd = QByteArrayLiteral("PrintGoodsSummary");
// Long enough for the port to handle one read before the next bytes arrive, so separate chunks
// reach it as separate reads.
constexpr int SettleMs = 150;

// Member order matters: clock and log are declared before port, and port is built with references
// to them, because members are initialized in declaration order. The port's callback only counts
// runs, so tests check the count rather than any printing.
struct PortRig
{
    // The default allow-list comes from the application's settings. Opening on port 0 lets the
    // system choose a free port, and a failure aborts the whole test run.
    explicit PortRig(const QString& allowFrom = AppSettings().CommandPortAllowFrom)
    {
        port.setAllowFrom(allowFrom);
        if (!port.open(0))
            qFatal("cannot open the command port");
    }
    // Each call opens a new loopback client owned by the caller. Dropping the pointer closes that
    // connection.
    std::unique_ptr<QTcpSocket> connect()
    {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port.serverPort());
        if (!s->waitForConnected(5000))
            qFatal("cannot connect");
        return s;
    }
    // An empty chunk only waits. The final wait lets the port handle the last write before the
    // caller compares runs.
    static void send(QTcpSocket& s, const Chunks& chunks)
    {
        for (const QByteArray& c : chunks) {
            if (c.isEmpty()) {
                QTest::qWait(SettleMs);
                continue;
            }
            s.write(c);
            s.waitForBytesWritten(5000);
        }
        QTest::qWait(SettleMs);
    }

    ManualClock clock;
    RunLog log{clock, QString(), QStringLiteral("pc")};
    int runs = 0;
    CommandPort port{clock, log, [this] { ++runs; }};
};

} // namespace

class TestCommandPort : public QObject
{
    Q_OBJECT
private slots:
    void commandPerRead_data();
    void commandPerRead();
    void peerOutsideAllowListRefused();
    void connectionsAreBounded();
    void portInUse();
    void allowList_data();
    void allowList();
    void printsOnTheEngineThread();
};

void TestCommandPort::commandPerRead_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<int>("runs");
    // One write is one read, so the command runs once.
    QTest::newRow("once") << Chunks{Cmd} << 1;
    QTest::newRow("twice with a pause") << Chunks{Cmd, {}, Cmd} << 2;
    // The whole read must equal the command, so the extra CR LF makes it no match.
    QTest::newRow("with CR LF") << Chunks{Cmd + "\r\n"} << 0;
    QTest::newRow("other letter case") << Chunks{QByteArrayLiteral("printGoodsSummary")} << 0;
    QTest::newRow("split over two writes")
        << Chunks{QByteArrayLiteral("PrintGoods"), {}, QByteArrayLiteral("Summary")} << 0;
    // Both copies arrive in a single read, which is not exactly the command, so the count stays 0.
    QTest::newRow("twice back to back") << Chunks{Cmd + Cmd} << 0;
    QTest::newRow("blank before") << Chunks{" " + Cmd} << 0;
    // ReadBound filler plus the command, sent in one write, runs nothing.
    QTest::newRow("longer than a read") << Chunks{QByteArray(CommandPort::ReadBound, 'x') + Cmd} << 0;
    // The pause puts the earlier text in its own read, and the command read after it still runs.
    QTest::newRow("other text, then the command") << Chunks{QByteArrayLiteral("hello"), {}, Cmd} << 1;
    QTest::newRow("a long text, then the command") << Chunks{QByteArray(1000, 'x'), {}, Cmd} << 1;
}

void TestCommandPort::commandPerRead()
{
    QFETCH(Chunks, chunks);
    QFETCH(int, runs);
    // Each row gets a new rig, so runs starts at 0.
    PortRig rig;
    const auto client = rig.connect();
    PortRig::send(*client, chunks);
    QCOMPARE(rig.runs, runs);
    // No reply, and the connection stays open.
    QCOMPARE(client->bytesAvailable(), qint64(0));
    QVERIFY(!client->waitForReadyRead(50));
    QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
    // The port still counts this one client as connected.
    QCOMPARE(rig.port.connectionCount(), 1);
}

void TestCommandPort::peerOutsideAllowListRefused()
{
    PortRig rig(QStringLiteral("10.0.0.0/8, 192.168.0.0/16, ::1"));
    for (int i = 0; i < 2; ++i) {
        const auto client = rig.connect();
        client->write(Cmd);
        // The port closes a refused peer, and the client's state eventually shows that.
        QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
    }
    QTest::qWait(SettleMs);
    QCOMPARE(rig.runs, 0);
    QCOMPARE(rig.port.connectionCount(), 0);
    // Logged once a minute per address, so a peer cannot flood the log.
    QCOMPARE(rig.log.memoLines().filter(QStringLiteral("Command port: refused 127.0.0.1")).size(), 1);
    rig.clock.advanceMs(60 * 1000);
    const auto again = rig.connect();
    QTRY_COMPARE(again->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(rig.log.memoLines().filter(QStringLiteral("Command port: refused 127.0.0.1")).size(), 2);
}

void TestCommandPort::connectionsAreBounded()
{
    PortRig rig;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Fill the port up to its bound before adding one more.
    for (int i = 0; i < CommandPort::MaxConnections; ++i)
        clients.push_back(rig.connect());
    QTRY_COMPARE(rig.port.connectionCount(), CommandPort::MaxConnections);
    PortRig::send(*clients.front(), {QByteArrayLiteral("x")}); // the first is heard from: not the most silent

    // One more: the connection silent the longest (the second) is closed to make room,
    // and the newcomer is served. Silent peers cannot lock the port.
    const auto late = rig.connect();
    QTRY_COMPARE(clients.at(1)->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(rig.port.connectionCount(), CommandPort::MaxConnections);
    QCOMPARE(clients.front()->state(), QAbstractSocket::ConnectedState);
    QVERIFY(rig.log.memoLines().last().contains(QStringLiteral("silent the longest")));
    PortRig::send(*late, {Cmd});
    QCOMPARE(rig.runs, 1);
    QCOMPARE(late->state(), QAbstractSocket::ConnectedState);
}

void TestCommandPort::portInUse()
{
    // Holding this port makes the CommandPort's open on it fail.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any, 0));
    ManualClock clock;
    RunLog log(clock, QString(), QStringLiteral("pc"));
    CommandPort port(clock, log, [] {});
    QVERIFY(!port.open(taken.serverPort()));
    QVERIFY(!port.isListening());
    // The error message alone, as a memo line.
    QCOMPARE(log.memoLines().size(), 1);
    QVERIFY(!log.memoLines().at(0).isEmpty());
    // The line carries no "Command port" prefix.
    QVERIFY(!log.memoLines().at(0).contains(QStringLiteral("Command port")));
}

void TestCommandPort::allowList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("admitted");
    const QString def = AppSettings().CommandPortAllowFrom;
    QTest::newRow("loopback") << def << "127.0.0.1" << true;
    QTest::newRow("loopback v6") << def << "::1" << true;
    QTest::newRow("10/8") << def << "10.20.30.40" << true;
    QTest::newRow("172.16/12 end") << def << "172.31.255.255" << true;
    QTest::newRow("outside 172.16/12") << def << "172.32.0.1" << false;
    QTest::newRow("192.168/16") << def << "192.168.1.5" << true;
    // An IPv4-mapped IPv6 address is admitted by its IPv4 range.
    QTest::newRow("IPv4 through IPv6") << def << "::ffff:192.168.1.5" << true;
    QTest::newRow("link-local") << def << "169.254.10.1" << true;
    QTest::newRow("unique local v6") << def << "fd12::1" << true;
    QTest::newRow("link-local v6") << def << "fe80::1" << true;
    QTest::newRow("internet") << def << "8.8.8.8" << false;
    QTest::newRow("internet v6") << def << "2001:db8::1" << false;
    QTest::newRow("single address") << "192.0.2.7"
                                    << "192.0.2.7" << true;
    QTest::newRow("single address, another") << "192.0.2.7"
                                             << "192.0.2.8" << false;
    // An empty list admits no one, loopback included.
    QTest::newRow("empty list admits nobody") << ""
                                              << "127.0.0.1" << false;
    QTest::newRow("everyone, by choice") << "0.0.0.0/0 ::/0"
                                         << "8.8.8.8" << true;
}

void TestCommandPort::allowList()
{
    QFETCH(QString, list);
    QFETCH(QString, peer);
    QFETCH(bool, admitted);
    QStringList bad;
    // parse puts entries it cannot read into bad. Every row's list must parse with nothing left
    // over.
    QCOMPARE(AddressAllowList::parse(list, &bad).admits(QHostAddress(peer)), admitted);
    QVERIFY(bad.isEmpty());
}

void TestCommandPort::printsOnTheEngineThread()
{
    // The port of the running program: opened by the desk on the engine's thread,
    // the command prints the summary there.
    QTcpServer probe;
    // The probe finds a free loopback port and then closes, so the desk can open that port itself.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = probe.serverPort();
    probe.close();

    ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(12, 0)));
    RunLog log(clock, QString(), QStringLiteral("pc"));
    test::FakeOpenApi api;
    // Both report endpoints answer with empty lists. Exactly these two calls are expected later.
    api.reply(QStringLiteral("order-report/area-goods-list"), R"({"s":0,"d":{"limit":1000,"list":[]}})");
    api.reply(QStringLiteral("order-report/area-pay-type-list"), R"({"s":0,"d":{"limit":1000,"list":[]}})");
    QTemporaryDir dir;
    AppSettings s;
    // Bill printing goes to the recorded printer "Kitchen", so finished jobs can be counted on its
    // canvas.
    s.PrintBill = 1;
    s.BillPrintName = QStringLiteral("Kitchen");
    RecordingBackend backend({QStringLiteral("Kitchen")});
    // Allocated with new because the engine moves to another thread. It is deleted only after that
    // thread stops.
    auto* engine = new Engine(clock, log, api, s, dir.path());
    ReceiptDesk desk(*engine, clock, log, api, &backend);
    QThread thread;
    // The pause is a no-op, so the engine never waits.
    engine->setPause([](int) {});
    engine->moveToThread(&thread);
    thread.start();
    desk.openCommandPort(thread, freePort);

    QTcpSocket client;
    // The port opens on the engine thread, so connecting is retried, 200 ms per attempt, for up to
    // 5 s. The comma expression connects first and then yields waitForConnected's result.
    QTRY_VERIFY_WITH_TIMEOUT(
        (client.connectToHost(QHostAddress::LocalHost, freePort), client.waitForConnected(200)), 5000);
    client.write(Cmd);
    QVERIFY(client.waitForBytesWritten(5000));
    // The canvas is read on the engine's thread. BlockingQueuedConnection blocks the test thread
    // until that read is done, which needs the thread running.
    auto jobsEnded = [&] {
        int n = 0;
        QMetaObject::invokeMethod(
            engine, [&] { n = backend.canvas(QStringLiteral("Kitchen")).jobsEnded(); },
            Qt::BlockingQueuedConnection);
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(jobsEnded(), 1, 5000);
    QCOMPARE(api.calls.size(), 2);

    // The thread must stop before the engine it owns is deleted.
    thread.quit();
    QVERIFY(thread.wait(5000));
    delete engine;
}

// QTEST_MAIN, not the GUI-less form used by the other tests here.
QTEST_MAIN(TestCommandPort)
#include "tst_command_port.moc"
