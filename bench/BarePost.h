#pragma once
// The floor the client's round trips are measured against: the plainest POST
// libcurl does, on a new handle (as the client makes one per call), the reply
// into a string. The caller runs curl_global_init once.

#include <QByteArray>

#include <curl/curl.h>

#include <string>

namespace kova::bench {

inline size_t AppendReply(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

inline std::string BarePost(const std::string& url, const QByteArray& body)
{
    std::string reply;
    CURL* h = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_perform(h);
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return reply;
}

} // namespace kova::bench
