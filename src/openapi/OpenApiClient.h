#pragma once
// The real open-API client: signs the body, posts the envelope with HttpPostJson and
// hands back the reply cut and decoded. Keeps nothing between calls.

#include "openapi/OpenApi.h"

#include <functional>

namespace kova {

class OpenApiClient final : public OpenApi
{
public:
    // httpDebug is asked on every call (the "Http Debug" box as it stands); an empty
    // function means off. The log and the clock must outlive the client.
    OpenApiClient(RunLog& log, const Clock& clock, OpenApiConfig config,
                  std::function<bool()> httpDebug = {});

    QByteArray CallOpenApi(const QString& apiPath, const QByteArray& jsonBody) override;

    // Both are read by the next call; use from the thread that calls CallOpenApi.
    void setConfig(const OpenApiConfig& config) { m_config = config; }
    const OpenApiConfig& config() const { return m_config; }
    void setHttpOptions(const HttpOptions& options) { m_httpOptions = options; }

    // The envelope text for a body at the clock's time; what CallOpenApi posts.
    QByteArray BuildEnvelope(const QByteArray& jsonBody, QByteArray* base64Out = nullptr) const;

private:
    RunLog& m_log;
    const Clock& m_clock;
    OpenApiConfig m_config;
    std::function<bool()> m_httpDebug;
    HttpOptions m_httpOptions;
};

} // namespace kova
