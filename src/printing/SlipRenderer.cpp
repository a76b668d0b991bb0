// The kitchen slip of one goods category: the title, the category, the order's
// header rows without shop, time and cashier, the goods rows of the category with
// their quantities, a count of kinds, and the footer without totals and payment.

#include "i18n/GbkText.h"
#include "i18n/Lang.h"
#include "logging/Error.h"
#include "printing/FittedPage.h"
#include "printing/PrintDoc.h"
#include "printing/PrintText.h"
#include "printing/ReceiptLabels.h"
#include "printing/Renderers.h"

namespace kova {

namespace {

constexpr int TitlePt = 16;
constexpr int CategoryPt = 12;
constexpr int TextPt = 10;
constexpr int ClosingPt = 9;

class SlipDrawer
{
public:
    SlipDrawer(PrintCanvas& canvas, const PrintDoc& doc, const QString& code, const RenderSettings& settings,
               bool big5)
        : m_canvas(canvas, settings.printableWidthMm), m_doc(doc), m_code(code), m_settings(settings),
          m_words(big5), m_font(PrintFontName(settings.langCodePage))
    {
        // The rows a slip leaves out, by their labels as the composer wrote them in
        // this document's language, and as written in GB.
        const int cp = settings.langCodePage;
        auto labels = [&](std::initializer_list<LabelPair> pairs) {
            QStringList out;
            for (const LabelPair& p : pairs)
                out << QString::fromUtf16(p.chinese) << TrimBlanks(RenderedText(settings, Label(cp, p)));
            out.removeDuplicates();
            return out;
        };
        m_headerLeftOut = labels({{u"收银员："}, labels::Shop, {u"店铺："}, {u"时间："}});
        m_footerLeftOut = labels({{u"合计："}, {u"应收："}, labels::PaidIn, {u"找零："}, labels::Payment});
    }

    void draw()
    {
        const int cp = m_settings.langCodePage;
        m_canvas.CentredText(m_doc.titlehead, m_font, TitlePt, m_y, true);
        m_y += 8;
        const QString category = LangText(cp, QStringLiteral("目录 "), QStringLiteral("Category ")) + m_code;
        m_canvas.CentredText(category, m_font, CategoryPt, m_y, true);
        m_y += 2;
        if (!m_settings.meantFor.isEmpty()) {
            // Printed here in place of the category's own printer: say which one.
            m_y += 6;
            m_canvas.CentredText(QStringLiteral("→ ") + m_settings.meantFor, m_font, CategoryPt, m_y, true);
            m_y += 2;
        }
        for (const PrintRow& row : m_doc.headerRows())
            headerRow(row);
        int rowNo = 0;
        for (const PrintRow& row : m_doc.bodyRows())
            bodyRow(row, ++rowNo);
        if (m_printed > 3) {
            m_y += 4;
            text(fixed(QStringLiteral("    种类：")) + QString::number(m_printed - 2) +
                     fixed(QStringLiteral("   数量：")) + QString::number(m_quantity),
                 TextPt);
        }
        int footerNo = 0;
        for (const PrintRow& row : m_doc.footerRows())
            footerRow(row, ++footerNo);
        m_y += 4;
        text(QStringLiteral("........................"), ClosingPt);
        m_canvas.flush();
    }

    int printedRows() const { return m_printed; }

private:
    void text(const QString& t, int sizePt) { m_canvas.TextAt(t, m_font, sizePt, 0, m_y, true); }

    // The totals labels are fixed Chinese text; in Big5 mode they are printed in
    // traditional characters like the rest of the slip.
    QString fixed(const QString& t) const { return RenderedText(m_settings, t); }

    static bool containsAny(const QString& t, const QStringList& words)
    {
        for (const QString& w : words)
            if (!w.isEmpty() && t.contains(w))
                return true;
        return false;
    }

    void headerRow(const PrintRow& row)
    {
        if (!row.td1 || !row.td2)
            return;
        const QString t = NormaliseBreaks(JoinWithDateMark(*row.td1, *row.td2, m_settings.today));
        QStringList lines;
        QString rest;
        const qsizetype br = t.indexOf(QLatin1Char('\n'));
        if (br >= 0) {
            rest = t.mid(br + 1);
            lines = BreakLines(t, 6, true);
        } else {
            rest = t;
            lines = WrapLines(t, 4, 0);
        }
        if (rest.isEmpty() || containsAny(rest, m_headerLeftOut))
            return;
        m_y += 4;
        if (m_settings.langCodePage == LangEN)
            for (qsizetype i = 0; i < lines.size() && i < 4; ++i)
                lines[i] = EnglishHeadingWords(lines[i], false);
        if (IsBlank(lines.first()))
            m_y -= 4;
        else
            text(lines.first(), TextPt);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (IsBlank(lines[i]) || lines[i].startsWith(u"...."))
                continue;
            m_y += 4;
            text(lines[i], TextPt);
        }
    }

    void bodyRow(const PrintRow& row, int rowNo)
    {
        QString name = row.td1.value_or(QString());
        QString middle = row.td2.value_or(QString());
        QString rowCode = row.td4.value_or(QString());
        if (IsBlank(name) && IsBlank(middle))
            return;
        // A row without a code carries it in front of its name ("30 Fried rice").
        const bool codeInName = IsBlank(rowCode);
        if (codeInName)
            rowCode = GbkLeft(name, 2);
        // The first row (the column heading) and rules of points are on every slip.
        if (rowNo >= 2 && rowCode != m_code && !name.startsWith(u"...."))
            return;
        if (codeInName && rowCode == m_code) {
            const qsizetype blank = name.indexOf(QLatin1Char(' '));
            name = GbkLeft(blank >= 0 ? QStringView(name).mid(blank + 1) : QStringView(name), 100);
        }
        name = DotsToDashes(name);
        middle = DotsToDashes(middle);
        m_y += 4;
        ++m_printed;
        if (rowNo >= 3)
            addQuantity(middle);
        if (m_settings.langCodePage == LangEN) {
            name = EnglishHeadingWords(name, false);
            middle = EnglishHeadingWords(middle, false);
        }
        const bool labelOrFirst =
            name.contains(QLatin1Char(':')) || name.contains(QStringLiteral("：")) || rowNo == 1;
        const QStringList parts =
            WrapLines(GbkPadRight(name, labelOrFirst ? 17 : 34) + GbkPadRight(middle, 8), 2, 0);
        text(parts.first(), TextPt);
        if (parts.size() > 1 && !IsBlank(parts[1])) {
            m_y += 4;
            text(parts[1], TextPt);
        }
        if (!m_words.startsWith(parts.first(), u"品名")) {
            m_y += 4;
            text(QStringLiteral("- - - - - - - - - - - - "), TextPt);
        }
    }

    // The quantity of a goods row is the number after its "*" ("*2", and also the
    // composer's "code  price*quantity"); anything else adds nothing.
    void addQuantity(const QString& middle)
    {
        const qsizetype star = middle.indexOf(QLatin1Char('*'));
        if (star < 0)
            return;
        try {
            m_quantity += ReadInteger(QStringView(middle).mid(star + 1));
        } catch (const ConversionError&) {
        }
    }

    void footerRow(const PrintRow& row, int footerNo)
    {
        if (!row.td1 || !row.td2 || (IsBlank(*row.td1) && IsBlank(*row.td2))) {
            m_y += 1;
            return;
        }
        const QString t = NormaliseBreaks(*row.td1 + *row.td2);
        if (containsAny(t, m_footerLeftOut) || (footerNo >= 3 && t.contains(u"......")))
            return;
        m_y += 4;
        const QStringList lines = t.contains(QLatin1Char('\n')) ? BreakLines(t, 6, true) : WrapLines(t, 3, 0);
        text(lines.first(), TextPt);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].isEmpty() || lines[i].startsWith(u"...."))
                continue;
            m_y += 4;
            text(lines[i], TextPt);
        }
    }

    FittedPage m_canvas;
    const PrintDoc& m_doc;
    const QString m_code;
    const RenderSettings& m_settings;
    LayoutWords m_words;
    QStringList m_headerLeftOut;
    QStringList m_footerLeftOut;
    QString m_font;
    double m_y = 0;
    int m_printed = 0;
    qint64 m_quantity = 0;
};

} // namespace

JobResult Print80_slip(PrintCanvas& canvas, PaperMemory& paper, const QString& documentText,
                       const QString& categoryCode, const RenderSettings& settings, RunLog* log)
{
    const bool big5 = settings.langCodePage == LangBig5;
    PrintJob job{PrintJob::Kind::Slip, categoryCode, QString(), settings.jobName};
    PrintDoc doc;
    try {
        doc = PrintDoc::fromText(RenderedText(settings, documentText));
    } catch (const std::exception& e) {
        LogPrintError(log, ErrorMessage(e));
        return {job, JobOutcome::Failed, ErrorMessage(e)};
    }
    if (!doc.hasRowLists())
        return {job, JobOutcome::NothingToPrint, QString()};
    job.title = TrimBlanks(doc.titlehead);
    return RunPrintJob(canvas, paper, job, log, [&] {
        SlipDrawer drawer(canvas, doc, categoryCode, settings, big5);
        drawer.draw();
        // Heading and rule alone: no goods of this category, nothing comes out.
        return drawer.printedRows() >= 3;
    });
}

} // namespace kova
