#pragma once
// Labels of the order receipt that the renderers look for, written once as a
// (Chinese, English) pair: the composer writes them through LangText, and the
// renderers find them in the form that language gives them (Label, RenderedText).

#include "i18n/Lang.h"

#include <QString>

namespace kova {

struct LabelPair
{
    const char16_t* chinese;
    const char16_t* english = u""; // empty: the Chinese form in every language
};

namespace labels {
inline constexpr LabelPair Table{u"台号：", u"Table NO.: "};
inline constexpr LabelPair Shop{u"门店：", u"Shop: "};
inline constexpr LabelPair PaidIn{u"实收：", u"   Paid-in: "};
inline constexpr LabelPair Payment{u"支付方式：", u"Payment: "};
} // namespace labels

// The label as the composer writes it for a language (LangText).
inline QString Label(int langCodePage, const LabelPair& label)
{
    return LangText(langCodePage, QString::fromUtf16(label.chinese), QString::fromUtf16(label.english));
}

} // namespace kova
