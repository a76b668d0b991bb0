/*
 * Builds the status bar's texts in the chosen language. It also holds the printer conditions the
 * engine reports, as two parallel lists of names and statuses. A PrinterStates is built from each
 * report, then looked up by name for a single table cell or folded into one summary text, tooltip
 * and colour for the bar.
 */
#include "app/window/StatusTexts.h"

#include "i18n/Lang.h"

namespace kova {

QString LastPollText(int lang, const QTime& finishedAt, bool ok)
{
    // An invalid time, as before the first poll, gives an empty text; otherwise it reads like
    // "14:05:09 " followed by the outcome.
    if (!finishedAt.isValid())
        return QString();
    return finishedAt.toString(QStringLiteral("HH:mm:ss ")) +
           (ok ? LangText(lang, QStringLiteral("订单已更新"), QStringLiteral("orders updated"))
               : LangText(lang, QStringLiteral("获取订单失败"),
                          QStringLiteral("fetching the orders failed")));
}

QString PrintedCountText(int lang, int count)
{
    return LangText(lang, QStringLiteral("已打印 "), QStringLiteral("Printed ")) + QString::number(count);
}

QString SettingsSavedText(int lang)
{
    return LangText(lang, QStringLiteral("设置已保存"), QStringLiteral("Settings saved"));
}

PrinterStates::PrinterStates(QStringList names, const QList<int>& conditions, QStringList reasons)
{
    // Only as many printers as the shorter of names and conditions are kept: 3 names with 2
    // conditions keep 2 printers. A missing reason becomes an empty one.
    for (qsizetype i = 0; i < names.size() && i < conditions.size(); ++i) {
        m_names << names.at(i);
        m_statuses << PrinterStatus{PrinterCondition(conditions.at(i)), reasons.value(i)};
    }
}

std::optional<PrinterStatus> PrinterStates::find(const QString& name) const
{
    // The first name that matches without regard to case wins.
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return m_statuses.at(i);
    return std::nullopt;
}

PrinterStates::Summary PrinterStates::summary(int lang) const
{
    Summary out;
    QStringList shown;
    QStringList tips;
    bool fault = false;
    bool low = false;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        const PrinterStatus& status = m_statuses.at(i);
        // An empty name stands for the system's default printer and is shown with a text in the
        // chosen language.
        const QString name = m_names.at(i).isEmpty() ? LangText(lang, QStringLiteral("默认打印机"),
                                                                QStringLiteral("Default printer"))
                                                     : m_names.at(i);
        shown << name + QStringLiteral(": ") + PrinterConditionText(lang, status.condition);
        if (!status.reasons.isEmpty())
            tips << name + QStringLiteral(": ") + status.reasons;
        fault = fault || status.fault();
        low = low || status.condition == PrinterCondition::PaperLow;
    }
    out.text = shown.join(QStringLiteral("   "));
    out.tip = tips.join(QLatin1Char('\n'));
    // The colour is the worst case found: any fault outranks any low paper, which outranks ready;
    // no printers gives None.
    out.colour = shown.isEmpty() ? Colour::None : fault ? Colour::Fault : low ? Colour::Low : Colour::Ready;
    return out;
}

} // namespace kova
