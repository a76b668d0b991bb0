// The HTTP transport: one blocking POST on a fresh libcurl handle per call.
#include "openapi/OpenApi.h"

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

size_t AppendReply(char* data, size_t size, size_t count, void* userData)
{
    static_cast<QByteArray*>(userData)->append(data, qsizetype(size * count));
    return size * count;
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

QByteArray HttpPostJson(const QString& address, const QByteArray& jsonText, RunLog& log, const HttpOptions& options)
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

        QByteArray reply;
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        // The scheme of the address is kept as it is. An https address is never
        // followed to plain http, which would send order and member data in the clear.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 15L); // a redirect loop ends instead of spinning
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // straight to the service, whatever the environment says
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, jsonText.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(jsonText.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L); // an error status is a failure; its body is dropped
        // 5 s without a byte ends the request.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 5L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        const QByteArray caFile = options.caFile.toLocal8Bit();
        if (!caFile.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendReply);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);

        const CURLcode rc = curl_easy_perform(h);
        if (rc != CURLE_OK) {
            const QString message = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
            log.WriteLog(3, message.trimmed(), false);
            return QByteArray();
        }
        return reply;
    } catch (const std::exception& e) {
        log.WriteLog(3, QString::fromUtf8(e.what()), false);
    } catch (...) {
        log.WriteLog(3, QStringLiteral("HTTP request failed"), false);
    }
    return QByteArray();
}

} // namespace kova
