#pragma once
// Interface language and the bilingual text choice. Texts are written at their
// point of use as a pair (simplified Chinese, English); LangText picks one for
// the language mode. The traditional form is made from the simplified one.

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace kova {

// Values of LangCodePage. 0 lets the system language decide.
enum : int { LangSystem = 0, LangGB = 936, LangBig5 = 950, LangEN = 437 };

enum class TextForm { English, Chinese, Big5 };

// Windows-style language id of a locale: zh_CN 0x0804, zh_TW 0x0404, zh_HK 0x0C04,
// zh_SG 0x1004; other Chinese and every other language give their usual ids
// (English (US) 0x0409 for anything we do not map).
quint16 LangIdForLocale(const QLocale& locale);

// The system's default language id (from QLocale::system()).
quint16 SystemDefaultLangId();

// Text form for a language id; 0 means the system's default language.
TextForm SystemLangForm(quint16 langId);

// The form of a text pair for a LangCodePage value: 437 English, 936 the Chinese
// form as it stands, 950 the Chinese form in traditional characters, 0 whatever
// the system language gives (asked anew on every call), any other value English.
// An empty English form falls back to the Chinese form.
QString LangText(int langCodePage, const QString& chinese, const QString& english);

// Byte level: GB2312/GBK bytes in, Big5 bytes out, same length (built-in table).
QByteArray GbToBig5(const QByteArray& gb);

// The built-in table: entry (lead-0xA1)*94 + (trail-0xA1) for GB2312 0xA1A1..0xF7FE;
// 0x2020 where Big5 has no counterpart.
inline constexpr int GbToBig5TableSize = 8178;
extern const quint16 GbToBig5Table[GbToBig5TableSize];

// Unicode model of the Big5 text form: GBK-encode, GbToBig5, Big5-decode. A
// character that GBK or Big5 lacks is kept as it stands (never "?").
QString GbTextToBig5Form(const QString& text);

// Simplified-to-traditional character mapping (OpenCC s2t); keeps the number of
// characters. This is what the renderers apply to a whole document in Big5 mode.
QString ToTraditional(const QString& text);

} // namespace kova
