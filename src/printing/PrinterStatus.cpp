/*
 * Turns what CUPS reports about a printer into one PrinterCondition, and gives each condition the
 * words staff read. StatusFromCups strips each reason keyword to its bare form with Keyword and
 * sets one flag per group of keywords. It then picks the single most urgent condition and keeps
 * the raw reasons for the log. PrinterConditionText is a plain lookup by condition and language
 * code page.
 */
#include "printing/PrinterStatus.h"

#include "i18n/Lang.h"

namespace kova {

namespace {

// A reason keyword without its -error, -warning or -report suffix.
QString Keyword(const QString& reason)
{
    // Only the first matching suffix is removed, so "media-empty-error" becomes "media-empty"; a
    // keyword with no known suffix comes back unchanged.
    for (const char* suffix : {"-error", "-warning", "-report"})
        if (reason.endsWith(QLatin1String(suffix)))
            return reason.chopped(int(qstrlen(suffix)));
    return reason;
}

} // namespace

QString PrinterConditionText(int lang, PrinterCondition condition)
{
    switch (condition) {
    case PrinterCondition::Ready:
        return LangText(lang, QStringLiteral("就绪"), QStringLiteral("ready"));
    case PrinterCondition::PaperLow:
        return LangText(lang, QStringLiteral("纸将用完"), QStringLiteral("paper low"));
    case PrinterCondition::PaperOut:
        return LangText(lang, QStringLiteral("缺纸"), QStringLiteral("paper out"));
    case PrinterCondition::CoverOpen:
        return LangText(lang, QStringLiteral("纸仓盖打开"), QStringLiteral("cover open"));
    case PrinterCondition::Offline:
        return LangText(lang, QStringLiteral("脱机"), QStringLiteral("offline"));
    case PrinterCondition::Stopped:
        return LangText(lang, QStringLiteral("已停止"), QStringLiteral("stopped"));
    case PrinterCondition::NotAccepting:
        return LangText(lang, QStringLiteral("不接受打印任务"), QStringLiteral("not accepting jobs"));
    case PrinterCondition::NotInstalled:
        return LangText(lang, QStringLiteral("未安装"), QStringLiteral("not installed"));
    case PrinterCondition::NoPrinterChosen:
        return LangText(lang, QStringLiteral("未选择打印机"), QStringLiteral("no printer chosen"));
    case PrinterCondition::Error:
        return LangText(lang, QStringLiteral("故障"), QStringLiteral("error"));
    case PrinterCondition::NotAnswering:
        return LangText(lang, QStringLiteral("无响应"), QStringLiteral("not answering"));
    }
    // Reached only for a value outside the enumeration, which yields an empty text.
    return QString();
}

PrinterStatus StatusFromCups(int printerState, const QStringList& reasons, bool acceptingJobs)
{
    // Flags are only ever set, never cleared, so one matching reason anywhere in the list is
    // enough.
    bool paperOut = false, coverOpen = false, offline = false, paused = false, paperLow = false;
    QStringList words;
    for (const QString& raw : reasons) {
        const QString reason = raw.trimmed();
        // Blank entries and "none" neither set a flag nor reach the logged text.
        if (reason.isEmpty() || reason == QLatin1String("none"))
            continue;
        // Every other reason is logged in its raw, suffixed form, including keywords that match no
        // group below and so change nothing.
        words << reason;
        const QString key = Keyword(reason);
        if (key == QLatin1String("media-empty") || key == QLatin1String("media-needed") ||
            key == QLatin1String("media-jam") || key == QLatin1String("input-tray-missing"))
            paperOut = true;
        else if (key == QLatin1String("cover-open") || key == QLatin1String("door-open") ||
                 key == QLatin1String("interlock-open"))
            coverOpen = true;
        else if (key == QLatin1String("offline") || key == QLatin1String("shutdown") ||
                 key == QLatin1String("timed-out") || key == QLatin1String("connecting-to-device"))
            offline = true;
        else if (key == QLatin1String("paused") || key == QLatin1String("stopped"))
            paused = true;
        else if (key == QLatin1String("media-low"))
            paperLow = true;
    }
    // "offline-report" is CUPS's word for a device it could not reach; the keyword
    // is "offline" once the suffix is dropped.
    PrinterCondition condition = PrinterCondition::Ready;
    // The checks run from most to least urgent, so reasons "media-low" and "cover-open-error" give
    // CoverOpen. A printerState of 5 gives Stopped even without a paused or stopped reason.
    if (!acceptingJobs)
        condition = PrinterCondition::NotAccepting;
    else if (paperOut)
        condition = PrinterCondition::PaperOut;
    else if (coverOpen)
        condition = PrinterCondition::CoverOpen;
    else if (offline)
        condition = PrinterCondition::Offline;
    else if (paused || printerState == 5)
        condition = PrinterCondition::Stopped;
    else if (paperLow)
        condition = PrinterCondition::PaperLow;
    // Example: reasons {" media-low-warning ", "none"} on an accepting idle printer give PaperLow
    // with reasons "media-low-warning".
    return {condition, words.join(QLatin1Char(','))};
}

} // namespace kova
