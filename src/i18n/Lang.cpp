/*
 * Maps a locale to a Windows-style language id, that id to a text form, and a LangCodePage value
 * to one side of a text pair. Only system mode consults the id, and an id of 0 asks
 * QLocale::system() again on each call.
 */
#include "i18n/Lang.h"

namespace kova {

quint16 LangIdForLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::Chinese) {
        switch (locale.territory()) {
        case QLocale::China: return 0x0804;
        case QLocale::Taiwan: return 0x0404;
        case QLocale::HongKong: return 0x0C04;
        case QLocale::Singapore: return 0x1004;
        case QLocale::Macau: return 0x1404;
        default: return 0x0409; // other Chinese locales are not told apart: English
        }
    }
    return 0x0409;
}

quint16 SystemDefaultLangId() { return LangIdForLocale(QLocale::system()); }

TextForm SystemLangForm(quint16 langId)
{
    if (langId == 0)
        langId = SystemDefaultLangId();
    // The code page numbers 936 and 950 are taken as ids too. For example, 0x0C04 gives Big5, and
    // any id not listed gives English.
    switch (langId) {
    case 0x0804:
    case 936: return TextForm::Chinese;
    case 950:
    case 0x0404:
    case 0x0C04:
    case 0x1004: return TextForm::Big5;
    default: return TextForm::English;
    }
}

QString LangText(int langCodePage, const QString& chinese, const QString& english, quint16 systemLangId)
{
    TextForm form = TextForm::English;
    switch (langCodePage) {
    case LangSystem: form = SystemLangForm(systemLangId); break;
    case LangGB: form = TextForm::Chinese; break;
    case LangBig5: form = TextForm::Big5; break;
    default: form = TextForm::English; break;
    }
    switch (form) {
    case TextForm::English: return english.isEmpty() ? chinese : english;
    case TextForm::Chinese: return chinese;
    // The Big5 form is not the English text: it is the Chinese text passed through the
    // GB2312-to-Big5 character map.
    case TextForm::Big5: return GbTextToBig5Form(chinese);
    }
    // Reached only for a value outside the three enumerators.
    return english;
}

} // namespace kova
