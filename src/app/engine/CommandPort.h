#pragma once
// The local command port (srvrsckt1): other programs on the shop's network, a cash
// register for example, make the program print the day's goods summary by sending
// the 17 bytes "PrintGoodsSummary" over TCP. No reply is sent and the connection is
// left open for the peer to close.
//
// Only peers whose address is in the allow-list ([CommandPort] AllowFrom) are
// served; anyone else is closed at once and logged. Open connections and the bytes
// read per data event are bounded, so a peer can neither exhaust the program nor
// make it buffer without limit. Lives on the engine's thread: create it there.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace kova {

class Clock;
class RunLog;

// Peer addresses and ranges: "a.b.c.d", "a.b.c.d/n", IPv6 forms alike, separated by
// commas or blanks.
class AddressAllowList
{
public:
    // Entries that do not parse are left out and returned in *bad.
    static AddressAllowList parse(const QString& text, QStringList* bad = nullptr);
    // IPv4 peers seen through an IPv6 socket (::ffff:a.b.c.d) count as IPv4.
    bool admits(const QHostAddress& peer) const;
    bool isEmpty() const { return m_ranges.isEmpty(); }

private:
    QList<QPair<QHostAddress, int>> m_ranges;
};

class CommandPort : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 2349;
    static constexpr int MaxConnections = 32;
    // Bytes read per data event at most: the command and a little more.
    static constexpr qint64 ReadBound = 64;

    // printGoodsSummary runs on the command (btnPrintGoodsSummaryClick).
    CommandPort(const Clock& clock, RunLog& log, std::function<void()> printGoodsSummary, QObject* parent = nullptr);
    ~CommandPort() override;

    // Bad entries are written to the run log.
    void setAllowFrom(const QString& allowFrom);

    // Listens on every local address. When it cannot, the error message alone goes
    // to the run-log memo and false is returned; the program runs on without it.
    bool open(quint16 port = DefaultPort);
    bool isListening() const;
    quint16 serverPort() const;
    int connectionCount() const { return int(m_clients.size()); }

    // The data event of a connection: the bytes that have arrived, compared whole.
    void srvrsckt1ClientRead(QTcpSocket* client);

private:
    void onNewConnection();
    void refuse(QTcpSocket* client, const QString& why);
    // Whether a line about this address may go to the run log now (once a minute).
    bool dueForLog(const QString& address);

    const Clock& m_clock;
    RunLog& m_log;
    std::function<void()> m_printGoodsSummary;
    QTcpServer* m_server = nullptr;
    AddressAllowList m_allow;
    QList<QTcpSocket*> m_clients;
    QSet<QTcpSocket*> m_overflowing; // reading the rest of more than the bound
    QHash<QString, qint64> m_lastRefusalLogged; // address -> ms since the epoch
};

} // namespace kova
