#pragma once
// Downloads for the updater: one blocking GET on a fresh libcurl handle, in the
// manner of the open-API transport (certificates verified, an https address never
// followed to plain http, no proxy from the environment, a silent peer ends the
// transfer), with a hard limit on the number of bytes accepted.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

namespace kova {

struct DownloadOptions
{
    QString caFile;           // certificate authorities to trust instead of the system's (tests)
    qint64 silenceMs = 10000; // no byte for this long: the connection counts as lost
    const std::atomic_bool* cancel = nullptr; // set from another thread to stop
};

enum class DownloadStatus
{
    Ok,
    BadAddress,       // not an http or https address
    HostUnreachable,  // name not resolved, connection refused, reserved ".invalid" host
    ConnectionLost,   // the transfer broke off or went silent
    NotFound,         // HTTP 404 or 410
    HttpError,        // any other error status
    TooLarge,         // more bytes than allowed
    InsecureRedirect, // an https address redirected to plain http
    TlsFailure,       // the server's certificate or the TLS handshake failed
    WriteFailed,      // the receiving side refused the bytes
    Cancelled,
};

struct DownloadResult
{
    DownloadStatus status = DownloadStatus::Ok;
    int httpStatus = 0;
    QString detail; // libcurl's message or ours, for the run log
    bool ok() const { return status == DownloadStatus::Ok; }
};

// Calls `sink` with each piece of the body as it arrives; a false return stops the
// transfer with WriteFailed. More than maxBytes (announced or received) stops it with
// TooLarge before the excess reaches the sink.
DownloadResult Download(const QString& address, qint64 maxBytes,
                        const std::function<bool(const char*, qsizetype)>& sink,
                        const DownloadOptions& options = {});

// The whole body in memory (for the information file and its signature).
DownloadResult DownloadBytes(const QString& address, qint64 maxBytes, QByteArray& body,
                             const DownloadOptions& options = {});

} // namespace kova
