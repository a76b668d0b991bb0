#include "UpgradeServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <httplib.h>

namespace kova {

UpgradeServer::UpgradeServer() = default;

UpgradeServer::~UpgradeServer()
{
    // Joining here happens before m_server and the mutex go away; a std::thread destroyed while
    // still joinable terminates the program.
    stop();
}

bool UpgradeServer::start(const QString& tlsCert, const QString& tlsKey)
{
    stop();
    m_tls = !tlsCert.isEmpty();
    if (m_tls)
        m_server = std::make_unique<httplib::SSLServer>(QFile::encodeName(tlsCert).constData(),
                                                        QFile::encodeName(tlsKey).constData());
    else
        m_server = std::make_unique<httplib::Server>();
    if (!m_server->is_valid())
        return false;
    m_server->set_tcp_nodelay(true);
    m_server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const QString path = QString::fromStdString(req.path);
        Reply reply;
        bool known = false;
        {
            // Every request is logged, 404s included, and the reply is copied out so the lock is
            // not held during the delay or while the body is sent.
            std::lock_guard lock(m_mutex);
            m_requests << path;
            known = m_replies.contains(path);
            if (known)
                reply = m_replies.value(path);
        }
        if (!known) {
            res.status = 404;
            res.set_content("not here", "text/plain");
            return;
        }
        if (reply.delayMs > 0)
            QThread::msleep(static_cast<unsigned long>(reply.delayMs));
        res.status = reply.status;
        if (!reply.location.isEmpty())
            res.set_header("Location", reply.location.toStdString());
        // Shared so the provider lambdas, which httplib calls after this handler has returned,
        // keep the bytes alive.
        const auto body = std::make_shared<QByteArray>(reply.body);
        if (reply.breakAfter >= 0) {
            const qint64 cut = reply.breakAfter;
            // The whole body size goes out as Content-Length but only cut bytes are written. For
            // example, a 20000-byte body with breakAfter 5000 writes bytes 0 to 4999 in the first
            // call; the next call sees offset 5000 and returns false, so the connection closes
            // short of the announced length.
            res.set_content_provider(size_t(body->size()), "application/octet-stream",
                                     [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (qint64(offset) >= cut)
                                             return false; // drops the connection
                                         sink.write(body->constData() + offset, size_t(cut - qint64(offset)));
                                         return true;
                                     });
        } else if (reply.chunked) {
            res.set_chunked_content_provider(
                "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                    if (qint64(offset) >= body->size()) {
                        sink.done();
                        return true;
                    }
                    // At most 4096 bytes per call: a 10000-byte body goes out as 4096, 4096 and
                    // 1808, then the call at offset 10000 ends the stream with sink.done().
                    const size_t n = std::min<size_t>(4096, size_t(body->size()) - offset);
                    sink.write(body->constData() + offset, n);
                    return true;
                });
        } else {
            res.set_content(body->toStdString(), "application/octet-stream");
        }
    });
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    m_port = quint16(port);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Polls every millisecond until the listener reports running, so a client connecting right
    // after start finds it accepting.
    while (!m_server->is_running() && m_thread.joinable())
        QThread::msleep(1);
    return true;
}

void UpgradeServer::stop()
{
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
    m_port = 0;
}

QString UpgradeServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2")
               .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
               .arg(m_port) +
           path;
}

void UpgradeServer::put(const QString& path, const Reply& reply)
{
    std::lock_guard lock(m_mutex);
    m_replies.insert(path, reply);
}

void UpgradeServer::remove(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_replies.remove(path);
}

void UpgradeServer::publishFolder(const QString& folder, const QString& urlFolder)
{
    const QDir dir(folder);
    // Only files directly inside folder, hidden ones included, are served; a file that cannot be
    // opened is left out. urlFolder is joined with the name as is, so it needs its trailing slash.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            putBytes(urlFolder + name, f.readAll());
    }
}

QStringList UpgradeServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void UpgradeServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool UpgradeServer::MakeCertificate(const QString& dir, QString& cert, QString& key)
{
    cert = dir + QStringLiteral("/cert.pem");
    key = dir + QStringLiteral("/key.pem");
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace kova
