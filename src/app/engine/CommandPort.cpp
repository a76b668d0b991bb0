/*
 * Listens on a TCP port and calls the handler given at construction when a peer sends exactly the
 * text PrintGoodsSummary. Each new connection is checked against the list set by setAllowFrom; a
 * list with no ranges admits no peer. Refusals are logged at most once a minute per address. At
 * most MaxConnections clients are kept, in order of when each was last heard from, and the one
 * silent the longest is closed to make room. Reads are bounded by ReadBound: a burst longer than
 * the bound marks the client as overflowing, and its pieces are dropped until the burst ends.
 */
#include "app/engine/CommandPort.h"

#include "logging/Clock.h"
#include "logging/RunLog.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/ioctl.h>

namespace kova {

namespace {

const QByteArray Command = QByteArrayLiteral("PrintGoodsSummary");
// A refused address is logged at most this often.
constexpr qint64 RefusalLogIntervalMs = 60 * 1000;
// Once this many addresses are remembered, the whole map is cleared rather than trimmed, so every
// address becomes due for a log again.
constexpr int RefusalLogMemory = 1024;

QHostAddress Unmapped(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

AddressAllowList AddressAllowList::parse(const QString& text, QStringList* bad)
{
    AddressAllowList list;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        QPair<QHostAddress, int> range;
        if (entry.contains(QLatin1Char('/'))) {
            range = QHostAddress::parseSubnet(entry);
        } else {
            const QHostAddress address(entry);
            // A lone address becomes a one-host range: prefix 32 for IPv4 and 128 otherwise.
            range = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
        }
        // A failed parse leaves a null address, and parseSubnet also gives a prefix of -1 on
        // failure. Such entries are reported through bad when it is given, and are skipped.
        if (range.first.isNull() || range.second < 0) {
            if (bad)
                bad->append(entry);
            continue;
        }
        range.first = Unmapped(range.first);
        list.m_ranges.append(range);
    }
    return list;
}

bool AddressAllowList::admits(const QHostAddress& peer) const
{
    const QHostAddress address = Unmapped(peer);
    for (const auto& [net, prefix] : m_ranges) {
        if (address.isInSubnet(net, prefix))
            return true;
    }
    return false;
}

CommandPort::CommandPort(const Clock& clock, RunLog& log, std::function<void()> printGoodsSummary,
                         QObject* parent)
    : QObject(parent), m_clock(clock), m_log(log), m_printGoodsSummary(std::move(printGoodsSummary)),
      m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &CommandPort::onNewConnection);
}

CommandPort::~CommandPort() = default;

void CommandPort::setAllowFrom(const QString& allowFrom)
{
    QStringList bad;
    m_allow = AddressAllowList::parse(allowFrom, &bad);
    for (const QString& entry : bad)
        m_log.WriteLog(
            2,
            QStringLiteral("Command port: \"") + entry +
                QStringLiteral("\" in [CommandPort] AllowFrom is not an address or range; left out"),
            true);
}

bool CommandPort::open(quint16 port)
{
    if (m_server->listen(QHostAddress::Any, port))
        return true;
    m_log.AddMemoLine(m_server->errorString());
    return false;
}

bool CommandPort::isListening() const
{
    return m_server->isListening();
}

quint16 CommandPort::serverPort() const
{
    return m_server->serverPort();
}

bool CommandPort::dueForLog(const QString& address)
{
    const qint64 now = m_clock.now().toMSecsSinceEpoch();
    const auto last = m_lastRefusalLogged.constFind(address);
    // The address is not due when it was logged less than the interval ago. The now >= *last test
    // stops a clock that has moved backwards from silencing an address. For example, an address
    // logged at 12:00:00 and refused again at 12:00:30 is skipped; at 12:01:00 it is logged again
    // and its time is updated.
    if (last != m_lastRefusalLogged.cend() && now - *last < RefusalLogIntervalMs && now >= *last)
        return false;
    if (m_lastRefusalLogged.size() >= RefusalLogMemory)
        m_lastRefusalLogged.clear();
    m_lastRefusalLogged.insert(address, now);
    return true;
}

void CommandPort::refuse(QTcpSocket* client, const QString& why)
{
    const QString address = Unmapped(client->peerAddress()).toString();
    if (dueForLog(address))
        m_log.WriteLog(2,
                       QStringLiteral("Command port: refused ") + address + QStringLiteral(" (") + why +
                           QLatin1Char(')'),
                       true);
    // abort drops the connection at once without sending pending data; deleteLater defers the
    // deletion until control returns to the event loop.
    client->abort();
    client->deleteLater();
}

void CommandPort::onNewConnection()
{
    // Every pending connection is taken on each signal, not just one.
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        if (!m_allow.admits(client->peerAddress())) {
            refuse(client, QStringLiteral("not in [CommandPort] AllowFrom"));
            continue;
        }
        // m_clients is kept with the client heard from least recently at the front, so takeFirst
        // removes the one silent the longest.
        if (m_clients.size() >= MaxConnections) {
            // Connections left open and silent must not lock the port against the
            // cash register: the one silent the longest makes room for the new one.
            QTcpSocket* idle = m_clients.takeFirst();
            const QString address = Unmapped(idle->peerAddress()).toString();
            if (dueForLog(address))
                m_log.WriteLog(
                    2,
                    QStringLiteral("Command port: closed ") + address +
                        QStringLiteral(" (silent the longest of %1 connections)").arg(MaxConnections),
                    true);
            // The closed socket is also dropped from the overflowing set, so no stale pointer
            // stays there.
            m_overflowing.remove(idle);
            idle->abort();
            idle->deleteLater();
        }
        // Qt buffers at most ReadBound bytes per socket. Anything more waits in the kernel, where
        // the FIONREAD check below can count it.
        client->setReadBufferSize(ReadBound);
        m_clients.append(client);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { srvrsckt1ClientRead(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            m_clients.removeOne(client);
            m_overflowing.remove(client);
            client->deleteLater();
        });
        // A remote close is the normal way a client ends, so only other errors are logged.
        connect(client, &QTcpSocket::errorOccurred, this, [this, client](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                m_log.WriteLog(2, QStringLiteral("ApplicationEvents1Exception ") + client->errorString(),
                               true);
        });
    }
}

void CommandPort::srvrsckt1ClientRead(QTcpSocket* client)
{
    // The peer heard from last is the last to make room for a new one.
    if (m_clients.removeOne(client))
        m_clients.append(client);
    // What has arrived since the last event, read up to the bound. When more than
    // the bound had arrived, the rest of it is read by the next events: none of
    // those pieces is the command, as the whole was longer than the command.
    const QByteArray text = client->read(ReadBound);
    int pending = 0;
    // A read that filled the bound while the kernel still holds bytes means the text is longer
    // than one read. The descriptor check keeps ioctl off a socket that is already closed.
    const bool more = text.size() == ReadBound && client->socketDescriptor() != -1 &&
                      ::ioctl(int(client->socketDescriptor()), FIONREAD, &pending) == 0 && pending > 0;
    // An overflowing client's pieces are all dropped; the first read that leaves nothing pending
    // ends the burst, and the read after it is judged afresh.
    if (m_overflowing.contains(client)) {
        if (!more)
            m_overflowing.remove(client);
        return;
    }
    if (more) {
        m_overflowing.insert(client);
        return;
    }
    // Only an exact match calls the handler; for example, "PrintGoodsSummary\r\n" does not.
    if (text == Command && m_printGoodsSummary)
        m_printGoodsSummary();
}

} // namespace kova
