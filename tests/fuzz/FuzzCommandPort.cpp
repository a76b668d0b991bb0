// The command port's input: the allow-list text from the settings file, and the
// bytes a peer sends, over a real loopback connection to the port. The first line
// of the input is the allow-list, the rest is sent. Whatever arrives, the summary
// runs only for exactly the command, the connection count stays bounded, and
// parsing the allow-list never admits an address it does not list.

#include "FuzzSupport.h"

#include "app/engine/CommandPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

using namespace kova;

namespace {

struct Port
{
    ManualClock clock;
    int summaries = 0;
    CommandPort port{clock, fuzz::Log(), [this] { ++summaries; }};
    Port()
    {
        port.setAllowFrom(QStringLiteral("127.0.0.1"));
        KOVA_FUZZ_CHECK(port.open(0));
    }
};

Port* g_port = nullptr;

void Spin(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    g_port = new Port;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);
    const qsizetype eol = input.indexOf('\n');
    const QByteArray allowText = eol < 0 ? input : input.left(eol);
    const QByteArray sent = eol < 0 ? QByteArray() : input.mid(eol + 1);

    // An empty list admits nobody; a single address admits itself only.
    QStringList bad;
    const AddressAllowList allow = AddressAllowList::parse(QString::fromUtf8(allowText), &bad);
    if (allow.isEmpty()) {
        KOVA_FUZZ_CHECK(!allow.admits(QHostAddress(QHostAddress::LocalHost)));
        KOVA_FUZZ_CHECK(!allow.admits(QHostAddress(QHostAddress::AnyIPv6)));
    }
    const QHostAddress single(QString::fromUtf8(allowText));
    if (!single.isNull() && single.protocol() == QAbstractSocket::IPv4Protocol) {
        const AddressAllowList one = AddressAllowList::parse(single.toString());
        KOVA_FUZZ_CHECK(one.admits(single));
        KOVA_FUZZ_CHECK(!one.admits(QHostAddress(single.toIPv4Address() ^ 1u)));
    }

    if (sent.isEmpty())
        return 0;
    const int before = g_port->summaries;
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, g_port->port.serverPort());
    Spin([&] { return peer.state() == QAbstractSocket::ConnectedState; }, 2000);
    KOVA_FUZZ_CHECK(peer.state() == QAbstractSocket::ConnectedState);
    Spin([&] { return g_port->port.connectionCount() > 0; }, 2000);
    peer.write(sent);
    Spin([&] { return peer.bytesToWrite() == 0; }, 2000);
    // Give the port time to read what was sent.
    Spin([] { return false; }, 2);
    peer.abort();
    Spin([] { return g_port->port.connectionCount() == 0; }, 2000);
    KOVA_FUZZ_CHECK(g_port->port.connectionCount() <= CommandPort::MaxConnections);
    const int ran = g_port->summaries - before;
    // TCP may split the bytes, so only "not the command, never run" is certain.
    if (!sent.contains("PrintGoodsSummary"))
        KOVA_FUZZ_CHECK(ran == 0);
    KOVA_FUZZ_CHECK(ran <= sent.count("PrintGoodsSummary"));
    return 0;
}
