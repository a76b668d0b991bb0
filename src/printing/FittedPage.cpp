#include "printing/FittedPage.h"

#include "i18n/GbkText.h"
#include "printing/PrintText.h"

#include <algorithm>

namespace kova {

namespace {

constexpr double MmPerPt = 25.4 / 72.0;
// Widths are worked out exactly; this keeps a fitted row clear of the edge by
// less than a dot instead of ending on it.
constexpr double EdgeSlack = 0.999;

// A row of dashes and points only: a rule, not part of the column grid.
bool IsRule(QStringView text)
{
    bool mark = false;
    for (QChar c : text) {
        if (c == QLatin1Char('-') || c == QLatin1Char('.'))
            mark = true;
        else if (c != QLatin1Char(' '))
            return false;
    }
    return mark;
}

} // namespace

double PrintableWidthMm(int paperWidthMm)
{
    return paperWidthMm == PaperWidth58 ? 48.0 : 72.0;
}

double FittedPage::TextWidthMm(QStringView text, int sizePt)
{
    return GbkWidth(TrimRightBlanks(text)) * sizePt / 2.0 * MmPerPt;
}

void FittedPage::TextAt(const QString& text, const QString& fontName, int sizePt, double xMm, double yMm,
                        bool bold, double /*widthScale*/)
{
    Op op;
    op.text = text;
    op.font = fontName;
    op.size = sizePt;
    op.xMm = xMm;
    op.yMm = yMm;
    op.bold = bold;
    m_ops.append(op);
}

void FittedPage::DrawPicture(const QImage& image, const QRect& dots)
{
    Op op;
    op.kind = Op::Kind::Picture;
    op.image = image;
    op.rect = dots;
    m_ops.append(op);
}

void FittedPage::CentredText(const QString& text, const QString& fontName, int sizePt, double yMm, bool bold)
{
    TextAt(TrimBlanks(text), fontName, sizePt, 0, yMm, bold);
    m_ops.last().kind = Op::Kind::Title;
}

void FittedPage::flush()
{
    const double room = m_printableMm * EdgeSlack;
    // The grid: the one scale at which the widest row of the job ends inside.
    double widest = 0;
    for (const Op& op : m_ops)
        if (op.kind == Op::Kind::Row && !IsRule(op.text))
            widest = std::max(widest, op.xMm + TextWidthMm(op.text, op.size));
    const double grid = widest > room ? room / widest : 1.0;

    for (const Op& op : m_ops) {
        if (op.kind == Op::Kind::Picture) {
            m_target.DrawPicture(op.image, op.rect);
            continue;
        }
        const double width = TextWidthMm(op.text, op.size);
        if (op.kind == Op::Kind::Title) {
            const double scale = width > room ? room / width : 1.0;
            m_target.TextAt(op.text, op.font, op.size, (m_printableMm - width * scale) / 2, op.yMm, op.bold,
                            scale);
            continue;
        }
        const double x = op.xMm * grid;
        double scale = grid;
        if (IsRule(op.text) && width > 0 && x + width * scale > room)
            scale = std::max(room - x, 0.0) / width;
        m_target.TextAt(op.text, op.font, op.size, x, op.yMm, op.bold, scale);
    }
    m_ops.clear();
}

} // namespace kova
