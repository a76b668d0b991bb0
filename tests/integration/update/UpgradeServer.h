#pragma once
// A small version server for the updater's tests: serves upgrade information files
// and files over http or https on 127.0.0.1 (port picked by the system), with the
// faults the tests need. Runs in the test process on a thread of its own.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace kova {

class UpgradeServer
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QString location;       // with a 3xx status: the redirect target
        bool chunked = false;   // no Content-Length: the body comes in chunks
        qint64 breakAfter = -1; // >= 0: announce the whole body, send this many bytes, drop the connection
        int delayMs = 0;        // before answering
    };

    UpgradeServer();
    ~UpgradeServer();
    UpgradeServer(const UpgradeServer&) = delete;
    UpgradeServer& operator=(const UpgradeServer&) = delete;

    // tlsCert/tlsKey set: https. False when it cannot listen.
    bool start(const QString& tlsCert = QString(), const QString& tlsKey = QString());
    void stop();

    quint16 port() const { return m_port; }
    QString url(const QString& path) const; // "http(s)://127.0.0.1:PORT" + path

    void put(const QString& path, const Reply& reply);
    void putBytes(const QString& path, const QByteArray& body) { put(path, Reply{200, body}); }
    void remove(const QString& path);
    // Every regular file of `folder` under the url folder `urlFolder` ("/KOVA/DuridEvore/").
    void publishFolder(const QString& folder, const QString& urlFolder);

    QStringList requests() const; // paths asked for, in order
    void clearRequests();

    // A throw-away certificate for 127.0.0.1 made with openssl, in `dir`.
    static bool MakeCertificate(const QString& dir, QString& cert, QString& key);

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;
    bool m_tls = false;
    mutable std::mutex m_mutex;
    QMap<QString, Reply> m_replies;
    QStringList m_requests;
};

} // namespace kova
