// Reply text handling: the cut to the first "{", the "\u" decoding, the rule that
// of several objects back to back the last one counts, and the envelope reading.
// Besides "no crash, no leak, no undefined behaviour" it checks what must hold for
// any text: decoding never grows the text, keeps the meaning of a JSON text, undoes
// the encoding, and the readers never throw.

#include "FuzzSupport.h"

#include "logging/Error.h"

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);

    const QByteArray cut = CutReplyToFirstBrace(input);
    KOVA_FUZZ_CHECK(input.endsWith(cut));
    KOVA_FUZZ_CHECK(!input.contains('{') || cut.startsWith('{'));

    QByteArray decoded;
    bool decodedOk = false;
    try {
        decoded = DecodeUnicodeEscapes(cut);
        decodedOk = true;
    } catch (const ConversionError&) {
        // a malformed escape: the caller logs it and the poll ends
    }
    if (decodedOk) {
        KOVA_FUZZ_CHECK(decoded.size() <= cut.size());
        if (!cut.contains('\\'))
            KOVA_FUZZ_CHECK(decoded == cut);
        // Decoding must not change what a JSON text means.
        const Json before = ParseJsonText(cut);
        if (!before.is_null()) {
            const Json after = ParseJsonText(decoded);
            KOVA_FUZZ_CHECK(after == before);
        }
        const Json last = LastObjectRule(decoded);
        (void)last;
        const ApiEnvelope env = ReadEnvelope(decoded);
        KOVA_FUZZ_CHECK(!env.hasStatus || env.parsed);
        KOVA_FUZZ_CHECK(!env.hasData || env.parsed);
    }

    // The encoder is undone by the decoder for any text without a backslash.
    if (!input.contains('\\')) {
        const QByteArray text = QString::fromUtf8(input).toUtf8(); // what the encoder sees
        const QByteArray encoded = EncodeUnicodeEscapes(text);
        for (const char c : encoded)
            KOVA_FUZZ_CHECK(uchar(c) < 0x80 || text.size() <= 1);
        KOVA_FUZZ_CHECK(DecodeUnicodeEscapes(encoded) == text);
    }
    return 0;
}
