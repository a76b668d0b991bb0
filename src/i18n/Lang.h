#pragma once
// Interface language and the bilingual text choice. Texts are written at their
// point of use as a pair (simplified Chinese, English); LangText picks one for
// the language mode. The traditional form is made from the simplified one.

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace kova {

// Values of LangCodePage. 0 lets the system language decide.
enum : int { LangSystem = 0, LangGB = 936, LangBig5 = 950, LangEN = 437 };

enum class TextForm { English, Chinese, Big5 };

// Windows-style language id of a locale: zh_CN 0x0804, zh_TW 0x0404, zh_HK 0x0C04,
// zh_SG 0x1004, zh_MO 0x1404; every other locale gives English (US), 0x0409.
quint16 LangIdForLocale(const QLocale& locale);

// The system's default language id (from QLocale::system()).
quint16 SystemDefaultLangId();

// Text form for a language id; 0 means the system's default language.
TextForm SystemLangForm(quint16 langId);

// The form of a text pair for a LangCodePage value: 437 English, 936 the Chinese
// form as it stands, 950 the Chinese form in traditional characters, 0 whatever
// SystemLangForm(systemLangId) gives (systemLangId 0, the default, asks the
// system anew on every call), any other value English. An empty English form
// falls back to the Chinese form.
QString LangText(int langCodePage, const QString& chinese, const QString& english, quint16 systemLangId = 0);

// Byte level: GB2312/GBK bytes in, Big5 bytes out, same length (built-in table).
// A GB2312 pair (lead 0xA1..0xF7, trail 0xA1..0xFE) becomes its table entry,
// every other byte passes through unchanged.
QByteArray GbToBig5(const QByteArray& gb);

// The built-in table: entry (lead-0xA1)*94 + (trail-0xA1) for GB2312 0xA1A1..0xF7FE;
// 0x2020 where Big5 has no counterpart.
inline constexpr int GbToBig5TableSize = 8178;
extern const quint16 GbToBig5Table[GbToBig5TableSize];

// Unicode model of the Big5 text form: GBK-encode, GbToBig5, Big5-decode, one
// character at a time. A character outside GB2312 (ASCII, GBK-only, private use,
// anything GBK lacks) or whose entry Big5 cannot decode is kept as it stands
// (never "?"); an entry 0x2020 gives two blanks. Safe to call from any thread.
QString GbTextToBig5Form(const QString& text);

// Big5 mode prints the traditional forms of a region: Taiwan's (OpenCC s2tw, with
// the everyday 台 that Taiwan writes on receipts rather than the formal 臺) or
// Hong Kong's (OpenCC s2hk).
enum class TraditionalRegion
{
    Taiwan,
    HongKong
};

// The region of the setting "TraditionalForm": "TW" or "HK" (letter case and
// blanks ignored); any other value, the empty one included, follows the locale:
// Hong Kong for zh_HK and zh_MO, Taiwan for every other locale.
TraditionalRegion TraditionalRegionFor(QStringView setting, const QLocale& system = QLocale::system());

// Simplified-to-traditional mapping in the region's forms; keeps the number of
// characters (code points). This is what the renderers apply to a whole document
// in Big5 mode, labels included. When OpenCC cannot be opened the text is
// returned unchanged (see TraditionalMappingError). Safe to call from any thread.
QString ToTraditional(const QString& text, TraditionalRegion region);

// Why ToTraditional cannot map (OpenCC's data missing ...); empty when it can.
// Meant for one run-log line at start-up.
QString TraditionalMappingError();

} // namespace kova
