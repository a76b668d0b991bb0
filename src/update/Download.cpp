/*
 * Runs one blocking HTTP or HTTPS GET through libcurl, passing the body piece by piece to a
 * caller's sink under a byte limit, and maps the outcome onto DownloadStatus. Download checks the
 * address and the reserved ".invalid" host before libcurl is touched, then fills a Transfer record
 * that its two callbacks share: Receive counts and forwards bytes, Watch polls for cancellation
 * and silence. After curl_easy_perform the flags these callbacks set are checked before the
 * libcurl code, because an abort from a callback only gives a generic error code. DownloadBytes is
 * Download with a sink that appends to a QByteArray.
 */
#include "update/Download.h"

#include "openapi/CurlPolicy.h"

#include <QElapsedTimer>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace kova {

namespace {

bool CurlReady()
{
    // Function-local static: curl_global_init runs once, on the first call; a failure is
    // remembered and every later call reports it without trying again.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// The state shared by Download and its callbacks through libcurl's user-data pointers; it lives on
// Download's stack, which is enough because curl_easy_perform blocks until the callbacks are done.
struct Transfer
{
    CURL* handle = nullptr;
    const std::function<bool(const char*, qsizetype)>* sink = nullptr;
    const DownloadOptions* options = nullptr;
    qint64 maxBytes = 0;
    qint64 received = 0;
    bool tooLarge = false;
    bool sinkFailed = false;
    bool silent = false;
    bool cancelled = false;
    QElapsedTimer clock;
    qint64 lastActivityMs = 0;
    // -1 is never a byte count, so the first progress call always counts as activity and starts
    // the silence clock.
    curl_off_t lastDown = -1;
};

size_t Receive(char* data, size_t size, size_t count, void* userData)
{
    auto* t = static_cast<Transfer*>(userData);
    const qint64 n = qint64(size * count);
    // Returning anything other than size * count makes libcurl end the transfer with a write
    // error; the flags tell Download which reason it was. Example: maxBytes 1000, received 900, a
    // piece of 200 gives 1100 > 1000, so tooLarge is set and nothing of that piece is stored.
    if (t->received + n > t->maxBytes) {
        t->tooLarge = true;
        return 0; // aborts: the excess never reaches the sink
    }
    if (!(*t->sink)(data, n)) {
        t->sinkFailed = true;
        return 0;
    }
    t->received += n;
    return size * count;
}

// libcurl calls this progress callback regularly even when no bytes arrive, which is what lets
// silence be measured; a nonzero return aborts the transfer.
int Watch(void* userData, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(userData);
    if (t->options->cancel && t->options->cancel->load()) {
        t->cancelled = true;
        return 1;
    }
    const qint64 now = t->clock.elapsed();
    curl_off_t connectUs = 0;
    curl_easy_getinfo(t->handle, CURLINFO_CONNECT_TIME_T, &connectUs);
    // Until the connection is made (connect time still 0) the silence clock keeps being reset, so
    // silenceMs counts only after connecting; the connect phase is bounded by the connect timeout
    // instead. Example: silenceMs 10000 and the byte count last changed at 3000 ms, then at 13000
    // ms with the same count the transfer is ended as silent.
    if (connectUs == 0 || downNow != t->lastDown) {
        t->lastDown = downNow;
        t->lastActivityMs = now;
        return 0;
    }
    if (now - t->lastActivityMs >= t->options->silenceMs) {
        t->silent = true;
        return 1;
    }
    return 0;
}

// Deleter for the unique_ptr below, so curl_easy_cleanup runs on every return path after the
// handle is made.
struct CurlCleanup
{
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

DownloadResult fail(DownloadStatus status, const QString& detail, int httpStatus = 0)
{
    return DownloadResult{status, httpStatus, detail};
}

} // namespace

DownloadResult Download(const QString& address, qint64 maxBytes,
                        const std::function<bool(const char*, qsizetype)>& sink,
                        const DownloadOptions& options)
{
    // StrictMode makes malformed input an invalid URL instead of being corrected, so it ends here
    // as BadAddress.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return fail(DownloadStatus::BadAddress, QStringLiteral("not an http or https address: ") + address);
    // Names under ".invalid" never resolve; they are not even looked up, so the
    // placeholder address sends nothing to any name server.
    const QString host = url.host().toLower();
    // Lowercased, so "Name.INVALID" is caught too; the bare name "invalid" is included.
    if (host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid")))
        return fail(DownloadStatus::HostUnreachable,
                    QStringLiteral("the host ") + url.host() + QStringLiteral(" names no server"));

    if (!CurlReady())
        return fail(DownloadStatus::ConnectionLost, QStringLiteral("HTTP client could not be initialised"));
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl)
        return fail(DownloadStatus::ConnectionLost, QStringLiteral("HTTP client could not be created"));
    CURL* h = curl.get();
    const bool https = scheme == QLatin1String("https");
    // The percent-encoded form, as libcurl expects it.
    const QByteArray urlBytes = url.toEncoded();

    Transfer t;
    t.handle = h;
    t.sink = &sink;
    t.options = &options;
    t.maxBytes = maxBytes;
    t.clock.start();
    // libcurl writes its error text here during perform; it is zero-filled so an empty first byte
    // means no text was given.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // No signals for name-lookup timeouts, as libcurl requires when it is used outside the main
    // thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // What is downloaded is checked against the signed information file anyway;
    // the transport rules are still those of every request of the program.
    ApplyCurlPolicy(h, urlBytes, https, 10L, options.caFile);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes)); // an announced excess stops at once
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Watch);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // Turns the progress callback on; without it Watch is never called, so neither cancellation
    // nor silence would end a transfer.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const QString message =
        errorText[0] ? QString::fromUtf8(errorText).trimmed() : QString::fromUtf8(curl_easy_strerror(rc));
    const QString where = QStringLiteral(" (") + address + QLatin1Char(')');
    // Ok carries the HTTP status as received; an error status only reaches the switch below when
    // libcurl reports it as CURLE_HTTP_RETURNED_ERROR.
    if (rc == CURLE_OK)
        return DownloadResult{DownloadStatus::Ok, int(status), QString()};
    // The callbacks' own flags are checked first: after an abort from Receive or Watch, rc only
    // says the transfer was stopped, not why.
    if (t.cancelled)
        return fail(DownloadStatus::Cancelled, QStringLiteral("cancelled") + where);
    // CURLE_FILESIZE_EXCEEDED comes from the size limit set above, when the server announced a
    // length over maxBytes.
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        return fail(DownloadStatus::TooLarge, QStringLiteral("more than %1 bytes").arg(maxBytes) + where,
                    int(status));
    if (t.sinkFailed)
        return fail(DownloadStatus::WriteFailed, QStringLiteral("the download could not be stored") + where);
    if (t.silent)
        return fail(DownloadStatus::ConnectionLost,
                    QStringLiteral("no data for %1 ms").arg(options.silenceMs) + where);
    switch (rc) {
    case CURLE_HTTP_RETURNED_ERROR:
        return fail(status == 404 || status == 410 ? DownloadStatus::NotFound : DownloadStatus::HttpError,
                    message + where, int(status));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return fail(DownloadStatus::HostUnreachable, message + where);
    // Status 0 means no response line arrived.
    case CURLE_OPERATION_TIMEDOUT:
        // Timed out while connecting: nobody answered.
        return fail(status == 0 ? DownloadStatus::HostUnreachable : DownloadStatus::ConnectionLost,
                    message + where);
    case CURLE_UNSUPPORTED_PROTOCOL:
        // The first address was http or https, so this is where a redirect pointed.
        return fail(DownloadStatus::InsecureRedirect, message + where, int(status));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return fail(DownloadStatus::TlsFailure, message + where);
    case CURLE_URL_MALFORMAT:
        return fail(DownloadStatus::BadAddress, message + where);
    case CURLE_TOO_MANY_REDIRECTS:
        return fail(DownloadStatus::HttpError, message + where, int(status));
    default:
        return fail(DownloadStatus::ConnectionLost, message + where, int(status));
    }
}

// On failure body keeps whatever arrived before the stop, never more than maxBytes bytes.
DownloadResult DownloadBytes(const QString& address, qint64 maxBytes, QByteArray& body,
                             const DownloadOptions& options)
{
    body.clear();
    return Download(
        address, maxBytes,
        [&body](const char* data, qsizetype n) {
            body.append(data, n);
            return true;
        },
        options);
}

} // namespace kova
