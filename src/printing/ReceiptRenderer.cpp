// The receipt: the shop's optional header and logo, the title, the header, body and
// footer rows and the closing line, drawn top down in millimetres on a long roll
// page. Every width, pad and cut counts GBK columns.

#include "i18n/GbkText.h"
#include "i18n/Lang.h"
#include "logging/Error.h"
#include "logging/RunLog.h"
#include "printing/FittedPage.h"
#include "printing/PrintDoc.h"
#include "printing/PrintText.h"
#include "printing/Renderers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kova {

namespace {

// BigPt is used for the centred title and closing line; TextPt for every other line.
constexpr int BigPt = 14;
constexpr int TextPt = 9;

// Logo box in device dots: 480 x 160 below 300 dpi, times 2 from 300, 3 from 600,
// 4 from 800; centred on the printable width, and made smaller (its shape kept)
// when it is wider than that.
QRect LogoBox(int dpiX, int topDots, double printableMm)
{
    // Example: at 600 dpi the factor is 3, giving 1440 x 480 dots. With only 1000 dots of
    // printable width the box becomes 1000 x 333 (480 * 1000 / 1440 in integer division) at x 0.
    const int factor = dpiX >= 800 ? 4 : dpiX >= 600 ? 3 : dpiX >= 300 ? 2 : 1;
    int width = 480 * factor;
    int height = 160 * factor;
    const int room = MmToDots(printableMm, dpiX);
    if (width > room) {
        height = height * room / width;
        width = room;
    }
    // The leftover room is split evenly, which centres the box; after shrinking there is none and
    // x is 0.
    return QRect((room - width) / 2, topDots, width, height);
}

// Draws one parsed PrintDoc onto a FittedPage and keeps the vertical pen position m_y in
// millimetres. Each row method first advances m_y and may pull it back, so rows with pos 2 or 3
// share the previous line. Statement layout differs from order layout only in body rows.
class ReceiptDrawer
{
public:
    ReceiptDrawer(PrintCanvas& canvas, const PrintDoc& doc, const RenderSettings& settings, bool big5,
                  bool statement)
        : m_canvas(canvas, settings.printableWidthMm),
          m_doc(doc),
          m_settings(settings),
          m_words(big5),
          m_statement(statement),
          m_font(PrintFontName(settings.langCodePage))
    {
    }

    void draw()
    {
        // The shop header is read before the logo because whether it exists decides where the logo
        // goes.
        const QStringList header = ShopHeaderLines(m_settings.programDir);
        if (!header.isEmpty())
            shopHeader(header);
        logo(!header.isEmpty());
        title();
        for (const PrintRow& row : m_doc.headerRows())
            headerRow(row);
        int rowNo = 0;
        for (const PrintRow& row : m_doc.bodyRows())
            bodyRow(row, ++rowNo);
        for (const PrintRow& row : m_doc.footerRows())
            footerRow(row);
        closing();
        m_canvas.flush();
    }

private:
    void text(const QString& t, int sizePt, double x) { m_canvas.TextAt(t, m_font, sizePt, x, m_y, true); }

    // Each line centred on 40 columns by leading blanks, then the rule.
    void shopHeader(const QStringList& header)
    {
        constexpr int HeaderCols = 40;
        QStringList lines;
        for (const QString& line : header)
            lines << (line.isEmpty()
                          ? line
                          : GbkPadLeft(line, GbkWidth(line) + qMax(0, HeaderCols - GbkWidth(line)) / 2));
        lines << ReceiptRule();
        // Every header line, the rule included, takes 4 mm, and 1 mm more follows the block.
        for (const QString& line : lines) {
            m_canvas.TextWrapAt(m_y, line, m_font, 0, TextPt, true);
            m_y += 4;
        }
        m_y += 1;
    }

    // logo.bmp wins over logo.jpg. The logo starts at the top edge of the page and
    // the title goes 16 mm down; after a shop header it starts under the header
    // instead, so that the two do not overlap.
    void logo(bool afterHeader)
    {
        if (m_settings.programDir.isEmpty())
            return;
        const QString bmp = m_settings.programDir + QStringLiteral("/logo.bmp");
        const QString jpg = m_settings.programDir + QStringLiteral("/logo.jpg");
        QImage picture;
        if (QFileInfo::exists(bmp)) {
            if (!picture.load(bmp, "BMP"))
                throw KovaError(QStringLiteral("Cannot read the picture ") + bmp);
        } else if (QFileInfo::exists(jpg)) {
            if (!picture.load(jpg, "JPEG"))
                throw KovaError(QStringLiteral("Cannot read the picture ") + jpg);
            // JPEG pictures are converted to 32-bit RGB before drawing; BMP pictures keep the
            // format they load in.
            picture = picture.convertToFormat(QImage::Format_RGB32);
        } else {
            return;
        }
        // The logo box is placed in dots while m_y is in millimetres, hence the conversion with
        // the vertical resolution.
        const int top = afterHeader ? MmToDots(m_y, m_canvas.PrinterDpiY()) : 0;
        m_canvas.DrawPicture(picture, LogoBox(m_canvas.PrinterDpiX(), top, m_canvas.printableMm()));
        // Without a header the title goes at 16 mm whatever m_y was; with one, it goes 16 mm below
        // the header.
        m_y = afterHeader ? m_y + 16 : 16;
    }

    void title()
    {
        m_canvas.CentredText(m_doc.titlehead, m_font, BigPt, m_y, true);
        m_y += 2;
    }

    void headerRow(const PrintRow& row)
    {
        // Every header row advances 4 mm, even when td1 or td2 is absent, which leaves a blank
        // line.
        m_y += 4;
        if (!row.td1 || !row.td2)
            return; // an empty line
        const QString t =
            DotsToDashes(NormaliseBreaks(JoinWithDateMark(*row.td1, *row.td2, m_settings.today)));
        // A text with breaks is cut at them into up to 12 lines, with the rest dropped. Otherwise
        // it is wrapped at 42 columns into up to 4 lines, with the rule test on the first 2
        // splits.
        const QStringList lines =
            t.contains(QLatin1Char('\n')) ? BreakLines(t, 12, false) : WrapLines(t, 4, 2);
        const QString& first = lines.first();
        // A blank first line takes back the advance, so the following lines start where this row
        // began.
        if (IsBlank(first)) {
            m_y -= 4;
        } else {
            double x = 0;
            // pos 2 and 3 put the text on the previous line, at 40 mm or 50 mm from the left.
            if (row.pos == 2 || row.pos == 3) {
                m_y -= 4;
                x = row.pos == 2 ? 40 : 50;
            }
            text(first, TextPt, x);
            // A dashed rule sits 1 mm closer to whatever follows it.
            if (first.startsWith(u"- - "))
                m_y -= 1;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Blank continuation lines are skipped and take no space.
            if (IsBlank(lines[i]))
                continue;
            m_y += 4;
            text(lines[i], TextPt, 0);
        }
    }

    // Name with quantity: "Tea*2" with the amount in the middle. The name shows
    // the unit price, the middle the quantity.
    void splitNameWithQuantity(QString& name, QString& middle, QString& amount) const
    {
        // This is called only when name contains '*', so star is a valid index. middle keeps the
        // star itself: "Tea*2" gives middle "*2" and name "Tea".
        const qsizetype star = name.indexOf(QLatin1Char('*'));
        middle = TrimBlanks(GbkLeft(QStringView(name).mid(star), 100));
        name = TrimBlanks(QStringView(name).left(star));
        // A quantity that is not an integer throws ConversionError out of the drawer, failing the
        // receipt.
        const int quantity = ReadInteger(GbkLeft(QStringView(middle).mid(1), 20)); // fails the receipt
        const int cp = m_settings.langCodePage;
        QString bare = amount;
        // bare is the amount with the first occurrence of each unit word removed; in Chinese mode
        // "30元" becomes "30". An empty unit word is skipped.
        for (const QString& unit : {LangText(cp, QStringLiteral("元"), QStringLiteral("Dollar")),
                                    LangText(cp, QStringLiteral("币"), QStringLiteral("Token")),
                                    LangText(cp, QStringLiteral("积分"), QStringLiteral("Score")),
                                    LangText(cp, QStringLiteral("奖票"), QStringLiteral("Ticket"))}) {
            const qsizetype at = unit.isEmpty() ? -1 : bare.indexOf(unit);
            if (at >= 0)
                bare.remove(at, unit.size());
        }
        // A zero or negative quantity leaves name, middle and amount as split, with no price
        // added.
        if (quantity <= 0)
            return;
        double value = 0;
        try {
            // The leading '0' lets ".5" or an empty bare text read as a number.
            value = ReadDecimal(QString(QLatin1Char('0') + bare));
        } catch (const ConversionError&) {
            return; // an unreadable price leaves the row as it is
        }
        const QString token = LangText(cp, QStringLiteral("币"), QStringLiteral("TOken"));
        // If no unit word was removed, the amount is read as a unit price: amount becomes quantity
        // times price with the token word, and the name shows that price. Otherwise the amount is
        // a total: the name shows amount divided by quantity, followed by the removed unit words.
        if (bare == amount) {
            amount = FloatText(quantity * value) + token;
            name += QStringLiteral(" <") + FloatText(value) + token + QLatin1Char('>');
        } else {
            QString units = amount;
            const qsizetype at = bare.isEmpty() ? -1 : units.indexOf(bare);
            if (at >= 0)
                units.remove(at, bare.size());
            name += QStringLiteral(" <") + FloatText(value / quantity) + units + QLatin1Char('>');
        }
    }

    void bodyRow(const PrintRow& row, int rowNo)
    {
        QString name = row.td1.value_or(QString());
        QString middle = row.td2.value_or(QString());
        QString amount = row.td3.value_or(QString());
        // A row with all three cells blank draws nothing and takes no space.
        if (IsBlank(name) && IsBlank(middle) && IsBlank(amount))
            return;
        name = DotsToDashes(name);
        middle = DotsToDashes(middle);
        m_y += 4;
        // Rows after the first get 1 mm extra spacing.
        if (rowNo >= 2)
            m_y += 1;
        if (!m_statement) {
            // In order layout, a two-cell row has its second cell moved to the amount column; a
            // name with '*' then has its quantity split off.
            if (!middle.isEmpty() && amount.isEmpty()) {
                amount = TrimBlanks(middle);
                middle.clear();
                if (name.contains(QLatin1Char('*')))
                    splitNameWithQuantity(name, middle, amount);
            }
            // Any other item row without a quantity gets "*1". The exceptions are the "品名"
            // heading, dashed rules and names indented by four blanks.
            if (!name.isEmpty() && !m_words.equals(name, u"品名") && middle.isEmpty() &&
                !name.startsWith(u"- - ") && !name.startsWith(u"    "))
                middle = QStringLiteral("*1");
        }
        if (m_settings.langCodePage == LangEN) {
            name = EnglishHeadingWords(name, true);
            middle = EnglishHeadingWords(middle, true);
            amount = EnglishHeadingWords(amount, true);
        }
        // Item rows, those with a '*' quantity, show the amount after 8 blanks, the money unit and
        // a blank.
        if (middle.contains(QLatin1Char('*')))
            amount = QString(8, QLatin1Char(' ')) + m_settings.moneyUnit + QLatin1Char(' ') + amount;
        const bool labelOrFirst =
            name.contains(QLatin1Char(':')) || name.contains(QStringLiteral("：")) || rowNo == 1;
        // Labelled names (with a half- or full-width colon) and the first row take 17 columns;
        // other names take 34.
        name = GbkPadRight(name, labelOrFirst ? 17 : 34);
        middle = GbkPadRight(middle, 16);

        QString first;
        QString second;
        // The first row and every statement row print name, quantity and amount as one text,
        // wrapped to at most 2 lines. Other rows print the name, then a second line, indented by 4
        // blanks, with quantity and amount.
        if (rowNo == 1 || m_statement) {
            first = name + middle + amount;
        } else {
            first = name;
            second = QStringLiteral("    ") + middle + amount;
        }
        const QStringList parts = WrapLines(first, 2, 1);
        text(parts.first(), TextPt, 0);
        if (parts.first().startsWith(u"- - "))
            m_y -= 1;
        if (parts.size() > 1 && !IsBlank(parts[1])) {
            m_y += 4;
            text(parts[1], TextPt, 0);
        }
        if (!IsBlank(second)) {
            m_y += 4;
            text(second, TextPt, 0);
        }
    }

    // The paid-in label ("实收：" or "实收:" in the document's own characters, or
    // "Paid-in:") carries the currency text, once: one pass over the text, so the
    // inserted label is not found again.
    QString paidIn(const QString& t) const
    {
        const QString chinese =
            RenderedText(m_settings, LangText(m_settings.langCodePage, QStringLiteral("实收"), QString()));
        QStringList alternatives;
        const QStringList words{QString(chinese + QStringLiteral("：")), QString(chinese + QLatin1Char(':')),
                                QStringLiteral("Paid-in："), QStringLiteral("Paid-in:")};
        for (const QString& w : words)
            alternatives << QRegularExpression::escape(w);
        // The escaped labels are joined into one case-insensitive alternation, so both colon forms
        // and any letter case match in a single pass.
        const QRegularExpression re(alternatives.join(QLatin1Char('|')),
                                    QRegularExpression::CaseInsensitiveOption);
        QString out;
        qsizetype from = 0;
        // Example: with money unit "$", "实收：12" becomes "实收:  $ 12" and "paid-in:12" becomes
        // "Paid-in:  $ 12". Text between matches is copied unchanged.
        for (auto it = re.globalMatch(t); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(t).mid(from, m.capturedStart() - from);
            out += m.captured().startsWith(chinese) ? QString(chinese + QStringLiteral(":  "))
                                                    : QStringLiteral("Paid-in:  ");
            out += m_settings.moneyUnit + QLatin1Char(' ');
            from = m.capturedEnd();
        }
        out += QStringView(t).mid(from);
        return out;
    }

    void footerRow(const PrintRow& row)
    {
        // A missing or fully blank footer row only adds 1 mm.
        if (!row.td1 || !row.td2 || (IsBlank(*row.td1) && IsBlank(*row.td2))) {
            m_y += 1;
            return;
        }
        m_y += 4;
        const QString t = paidIn(NormaliseBreaks(DotsToDashes(*row.td1 + *row.td2)));
        // With breaks, the text is cut into up to 6 lines and the last keeps the rest. Without
        // them, it is wrapped into up to 3 lines, with the rule test only on the first split.
        const QStringList lines = t.contains(QLatin1Char('\n')) ? BreakLines(t, 6, true) : WrapLines(t, 3, 1);
        double x = 0;
        if (row.pos == 2 || row.pos == 3) {
            m_y -= 4;
            // pos 2 and 3 join the previous line at 40 mm or 34 mm.
            x = row.pos == 2 ? 40 : 34;
        }
        text(lines.first(), TextPt, x);
        if (lines.first().startsWith(u"- - "))
            m_y -= 1;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Only empty lines are skipped here; a line of blanks still advances 4 mm.
            if (lines[i].isEmpty())
                continue;
            m_y += 4;
            text(lines[i], TextPt, 0);
        }
    }

    void closing()
    {
        m_y += 4;
        m_canvas.CentredText(m_doc.titleend, m_font, BigPt, m_y, true);
        // This allows 2 mm for the big closing text plus 4 mm for the rule line.
        m_y += 2 + 4;
        text(ReceiptRule(), TextPt, 0);
    }

    FittedPage m_canvas;
    const PrintDoc& m_doc;
    const RenderSettings& m_settings;
    LayoutWords m_words;
    bool m_statement;
    QString m_font;
    double m_y = 0;
};

} // namespace

QString PrintFontName(int langCodePage)
{
    // Big5 mode uses the traditional-Chinese font; every other code page, English included, uses
    // the simplified one.
    return langCodePage == LangBig5 ? QStringLiteral("Noto Sans Mono CJK TC")
                                    : QStringLiteral("Noto Sans Mono CJK SC");
}

QString ErrorMessage(const std::exception& e)
{
    // A KovaError gives its own message; any other exception falls back to what(), read as UTF-8.
    if (const auto* k = dynamic_cast<const KovaError*>(&e))
        return k->message();
    return QString::fromUtf8(e.what());
}

void LogPrintError(RunLog* log, const QString& message)
{
    // With no log this does nothing; entries go at level 2 under the Print80_draw heading.
    if (log)
        log->WriteLog(2, QStringLiteral("Print80_draw ERR\r\n") + message, false);
}

QString ReceiptRule()
{
    QString rule;
    // The rule is 32 dashes separated by single blanks, 63 characters in all.
    for (int i = 0; i < 32; ++i)
        rule += i == 0 ? QStringLiteral("-") : QStringLiteral(" -");
    return rule;
}

QStringList ShopHeaderLines(const QString& programDir)
{
    if (programDir.isEmpty())
        return {};
    QFile file(programDir + QStringLiteral("/header.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 64 KiB is read, and a UTF-8 byte order mark at the start is dropped.
    QByteArray bytes = file.read(64 * 1024); // a header, not a book
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList lines;
    // Trimming each line also drops a trailing '\r', since TrimBlanks removes control characters;
    // empty lines in the middle are kept.
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        if (lines.size() == ShopHeaderMaxLines)
            break;
        lines << TrimBlanks(line);
    }
    // Trailing empty lines are dropped, so a file holding only blank lines gives an empty list and
    // no header.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString RenderedText(const RenderSettings& settings, const QString& composed)
{
    // Only Big5 mode changes the text, to the traditional forms of settings.traditionalRegion.
    return settings.langCodePage == LangBig5 ? ToTraditional(composed, settings.traditionalRegion) : composed;
}

JobResult Print80_draw(PrintCanvas& canvas, PaperMemory& paper, const QString& documentText,
                       const RenderSettings& settings, RunLog* log)
{
    const bool big5 = settings.langCodePage == LangBig5;
    PrintJob job{PrintJob::Kind::Receipt, QString(), QString(), settings.jobName};
    PrintDoc doc;
    try {
        // Big5 mode prints the region's traditional forms: the whole document is
        // mapped once, the labels that the composer already made traditional too.
        doc = PrintDoc::fromText(RenderedText(settings, documentText));
    } catch (const std::exception& e) {
        LogPrintError(log, ErrorMessage(e));
        return {job, JobOutcome::Failed, ErrorMessage(e)};
    }
    // A document without row lists opens no print job at all.
    if (!doc.hasRowLists())
        return {job, JobOutcome::NothingToPrint, QString()};
    // A title reading "对账单" selects statement layout for the body rows.
    const bool statement = LayoutWords(big5).equals(TrimBlanks(doc.titlehead), u"对账单");
    job.title = TrimBlanks(doc.titlehead);
    // The drawing runs inside RunPrintJob, with a new ReceiptDrawer for each run.
    return RunPrintJob(canvas, paper, job, log, [&] {
        ReceiptDrawer(canvas, doc, settings, big5, statement).draw();
        return true;
    });
}

} // namespace kova
