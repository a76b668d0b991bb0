#include "openapi/CurlPolicy.h"

namespace kova {

void ApplyCurlPolicy(CURL* h, const QByteArray& url, bool https, long maxRedirects, const QString& caFile)
{
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https address is never followed to plain http, which would send the data
    // in the clear and let anyone on the path change the reply.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, maxRedirects); // a redirect loop ends instead of spinning
    curl_easy_setopt(h, CURLOPT_PROXY, "");               // straight to the host, whatever the environment says
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);         // an error status is a failure; its body is dropped
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        // CURLOPT_CAINFO copies the string, so a temporary is fine here.
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
    }
}

} // namespace kova
