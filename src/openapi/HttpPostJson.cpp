// The HTTP transport: one blocking POST on a fresh libcurl handle per call.
#include "openapi/CurlPolicy.h"
#include "openapi/OpenApi.h"

#include <QElapsedTimer>

#include <curl/curl.h>

#include <memory>

namespace kova {

namespace {

bool CurlReady()
{
    // Once per process, before the first handle; thread-safe as a static.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

constexpr qint64 ReadTimeoutMs = 5000;

// Watches the exchange for silence. libcurl's low-speed check averages over a window
// that still holds the bytes just sent, so on its own it ends a silent reply only
// after about twice its time; this ends it after 5 s without a byte either way.
struct Exchange
{
    CURL* handle = nullptr;
    QByteArray reply;
    QElapsedTimer clock;
    qint64 lastActivityMs = 0;
    curl_off_t lastDown = -1, lastUp = -1;
    bool timedOut = false;
};

size_t AppendReply(char* data, size_t size, size_t count, void* userData)
{
    static_cast<Exchange*>(userData)->reply.append(data, qsizetype(size * count));
    return size * count;
}

int WatchSilence(void* userData, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow)
{
    auto* x = static_cast<Exchange*>(userData);
    const qint64 now = x->clock.elapsed();
    curl_off_t connectUs = 0;
    curl_easy_getinfo(x->handle, CURLINFO_CONNECT_TIME_T, &connectUs);
    // Connecting is bounded by the system's connect time-out, not by this one.
    if (connectUs == 0 || downNow != x->lastDown || upNow != x->lastUp) {
        x->lastDown = downNow;
        x->lastUp = upNow;
        x->lastActivityMs = now;
        return 0;
    }
    if (now - x->lastActivityMs >= ReadTimeoutMs) {
        x->timedOut = true;
        return 1; // aborts the transfer
    }
    return 0;
}

struct CurlCleanup
{
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListCleanup
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

QByteArray HttpPostJson(const QString& address, const QByteArray& jsonText, RunLog& log,
                        const HttpOptions& options)
{
    try {
        if (!CurlReady()) {
            log.WriteLog(3, QStringLiteral("HTTP client could not be initialised"), false);
            return QByteArray();
        }
        std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
        if (!curl) {
            log.WriteLog(3, QStringLiteral("HTTP client could not be created"), false);
            return QByteArray();
        }
        CURL* h = curl.get();
        const QByteArray url = address.toUtf8();
        const bool https = address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);

        curl_slist* raw = curl_slist_append(nullptr, "Content-Type: application/json");
        raw = curl_slist_append(raw, "Expect:"); // no 100-continue round trip on larger bodies
        std::unique_ptr<curl_slist, ListCleanup> headers(raw);

        Exchange exchange;
        exchange.handle = h;
        exchange.clock.start();
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        ApplyCurlPolicy(h, url, https, 15L, options.caFile);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, jsonText.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(jsonText.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        // 5 s without a byte ends the request (see WatchSilence).
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 5L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendReply);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &WatchSilence);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

        const CURLcode rc = curl_easy_perform(h);
        if (rc != CURLE_OK) {
            QString message =
                errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
            if (exchange.timedOut)
                message = QStringLiteral("Read timed out: no data for %1 ms from %2")
                              .arg(ReadTimeoutMs)
                              .arg(address);
            log.WriteLog(3, message.trimmed(), false);
            return QByteArray();
        }
        return exchange.reply;
    } catch (const std::exception& e) {
        log.WriteLog(3, QString::fromUtf8(e.what()), false);
    } catch (...) {
        log.WriteLog(3, QStringLiteral("HTTP request failed"), false);
    }
    return QByteArray();
}

} // namespace kova
