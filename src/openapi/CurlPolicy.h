#pragma once
// The transport rules every HTTP request of the program follows, in one place:
// the address's own scheme (http or https, nothing else), an https address never
// followed to plain http, redirects bounded, no proxy from the environment, an
// error status is a failure, and TLS verified against the system's store (or a
// given CA file, for tests).

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

namespace kova {

// `url` must stay alive for the request. `caFile` empty: the system's store.
void ApplyCurlPolicy(CURL* handle, const QByteArray& url, bool https, long maxRedirects, const QString& caFile);

} // namespace kova
