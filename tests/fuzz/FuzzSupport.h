#pragma once
// Shared pieces of the fuzz targets: a check that stops the run with a message
// (libFuzzer then keeps the input), a service stand-in that answers every call with
// the fuzzer's bytes the way the real client would hand them over, and a run log
// that writes no file.

#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "openapi/OpenApi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define KOVA_FUZZ_CHECK(cond)                                                                            \
    do {                                                                                                 \
        if (!(cond)) {                                                                                   \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);              \
            std::abort();                                                                                \
        }                                                                                                \
    } while (false)

namespace kova::fuzz {

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// One clock and one run log for the whole run; the memo is bounded by its limit.
inline RunLog& Log()
{
    static ManualClock clock;
    static RunLog log(clock, QString(), QStringLiteral("fuzz"));
    return log;
}

// Answers every call with one reply text, cut and decoded as the real client does
// (so a malformed escape throws from CallOpenApi, as it does there).
class ReplyApi final : public OpenApi
{
public:
    explicit ReplyApi(QByteArray reply) : m_reply(std::move(reply)) {}
    QByteArray CallOpenApi(const QString&, const QByteArray&) override
    {
        ++calls;
        return DecodeUnicodeEscapes(CutReplyToFirstBrace(m_reply));
    }
    int calls = 0;

private:
    QByteArray m_reply;
};

} // namespace kova::fuzz
