#include "printing/PainterCanvas.h"

#include "logging/Error.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>

#include <tuple>

namespace kova {

namespace {
QFont PrintFont(const QString& family, int sizePt, bool bold)
{
    QFont f;
    f.setFamilies({family}); // named explicitly: no alias lookup on Linux
    f.setPointSize(sizePt);
    f.setBold(bold);
    f.setKerning(false); // columns are made of blanks: every glyph keeps its advance
    // Advances as the font designs them, not rounded to device dots: the layout
    // counts half an em per column to fit rows into the printable width.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}
} // namespace

PainterCanvas::PainterCanvas(int dpi, QSize paperTenthsMm) : m_dpi(dpi), m_paper(paperTenthsMm) {}

void PainterCanvas::BeginDoc(const PrintJob& job)
{
    m_ops.clear();
    m_job = job;
    m_open = true;
}

JobTicket PainterCanvas::EndDoc()
{
    if (!m_open)
        throw KovaError(QStringLiteral("No print job has been started on ") + printerName());
    JobTicket ticket = deliver(m_job);
    m_ops.clear();
    m_open = false;
    return ticket;
}

void PainterCanvas::AbortDoc()
{
    m_ops.clear();
    m_open = false;
}

void PainterCanvas::TextAt(const QString& text, const QString& fontName, int sizePt, double xMm, double yMm,
                           bool bold, double widthScale)
{
    Op op;
    op.text = text;
    op.font = fontName;
    op.size = sizePt;
    op.xMm = xMm;
    op.yMm = yMm;
    op.bold = bold;
    op.widthScale = widthScale;
    m_ops.append(op);
}

void PainterCanvas::DrawPicture(const QImage& image, const QRect& dots)
{
    Op op;
    op.image = image;
    op.rect = dots;
    m_ops.append(op);
}

void PainterCanvas::paint(QPainter& painter) const
{
    painter.setPen(Qt::black);
    for (const Op& op : m_ops) {
        if (!op.image.isNull()) {
            painter.drawImage(op.rect, op.image);
            continue;
        }
        const QFont font = PrintFont(op.font, op.size, op.bold);
        painter.setFont(font);
        // The position is the text's top left corner; QPainter draws at the baseline.
        const QFontMetricsF fm(font, painter.device());
        const QPointF baseline(MmToDots(op.xMm, m_dpi), MmToDots(op.yMm, m_dpi) + fm.ascent());
        if (op.widthScale == 1.0) {
            painter.drawText(baseline, op.text);
        } else {
            painter.save();
            painter.translate(baseline);
            painter.scale(op.widthScale, 1.0);
            painter.drawText(QPointF(0, 0), op.text);
            painter.restore();
        }
    }
}

namespace {

// Radicals (CJK Radicals Supplement and Kangxi Radicals) that CJK fonts draw with
// the glyph of the ideograph they look like.
bool IsRadical(char16_t c)
{
    return c >= 0x2E80 && c <= 0x2FDF;
}

// Replaces the destination code of every mapping of a ToUnicode CMap section
// ("<src> <dst>" in bfchar, "<lo> <hi> <dst>" or "<lo> <hi> [<dst> ...]" in bfrange)
// that names a radical of the table. Codes keep their four hex digits, so the
// PDF's byte offsets stay right.
void RewriteCMapSection(QByteArray& pdf, qsizetype from, qsizetype to, int sourceCodes,
                        const QHash<char16_t, char16_t>& back)
{
    qsizetype lineStart = from;
    while (lineStart < to) {
        qsizetype lineEnd = pdf.indexOf('\n', lineStart);
        if (lineEnd < 0 || lineEnd > to)
            lineEnd = to;
        int code = 0;
        for (qsizetype i = lineStart; i < lineEnd; ++i) {
            if (pdf.at(i) != '<')
                continue;
            const qsizetype close = pdf.indexOf('>', i);
            if (close < 0 || close > lineEnd)
                break;
            if (code++ >= sourceCodes && close - i == 5) {
                bool ok = false;
                const auto value = static_cast<char16_t>(pdf.mid(i + 1, 4).toUInt(&ok, 16));
                if (ok && back.contains(value))
                    pdf.replace(i + 1, 4,
                                QByteArray::number(back.value(value), 16).rightJustified(4, '0').toUpper());
            }
            i = close;
        }
        lineStart = lineEnd + 1;
    }
}

} // namespace

// Qt's PDF writer names each glyph in the text layer by the lowest code point the
// font maps to it. The CJK fonts map some radicals to the glyph of an ideograph,
// so 人 was written as U+2F08, 食 as U+2EDD, 门 as U+2ED4: a search for "人数" found
// nothing. The ideograph drawn with that glyph is put back in every ToUnicode
// CMap of the file.
void PainterCanvas::restoreIdeographs(QByteArray& pdf) const
{
    QHash<char16_t, char16_t> back;
    QHash<QString, QRawFont> fonts;
    QHash<QString, QHash<quint32, char16_t>> drawnGlyphs; // per font: glyph -> character drawn
    for (const Op& op : m_ops) {
        if (!op.image.isNull())
            continue;
        const QString key = op.font + (op.bold ? QStringLiteral("|bold") : QString());
        if (!fonts.contains(key))
            fonts.insert(key, QRawFont::fromFont(PrintFont(op.font, op.size, op.bold)));
        const QRawFont& raw = fonts[key];
        for (QChar c : op.text) {
            if (c.unicode() < 0x2E80 || IsRadical(c.unicode()) || c.isSurrogate())
                continue;
            const QList<quint32> glyph = raw.glyphIndexesForString(QString(c));
            if (!glyph.isEmpty() && glyph.first() != 0)
                drawnGlyphs[key].insert(glyph.first(), c.unicode());
        }
    }
    for (auto it = drawnGlyphs.cbegin(); it != drawnGlyphs.cend(); ++it) {
        const QRawFont& raw = fonts[it.key()];
        for (char16_t r = 0x2E80; r <= 0x2FDF; ++r) {
            const QList<quint32> glyph = raw.glyphIndexesForString(QString(QChar(r)));
            if (!glyph.isEmpty() && glyph.first() != 0 && it->contains(glyph.first()))
                back.insert(r, it->value(glyph.first()));
        }
    }
    if (back.isEmpty())
        return;
    for (const auto& [begin, end, sourceCodes] :
         {std::tuple{QByteArrayLiteral("beginbfchar"), QByteArrayLiteral("endbfchar"), 1},
          std::tuple{QByteArrayLiteral("beginbfrange"), QByteArrayLiteral("endbfrange"), 2}}) {
        for (qsizetype at = pdf.indexOf(begin); at >= 0; at = pdf.indexOf(begin, at + 1)) {
            const qsizetype stop = pdf.indexOf(end, at);
            if (stop < 0)
                break;
            RewriteCMapSection(pdf, at + begin.size(), stop, sourceCodes, back);
        }
    }
}

QByteArray PainterCanvas::pdfDocument(const QString& title) const
{
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(m_dpi);
        writer.setCreator(QStringLiteral("DuridEvoreKova"));
        writer.setTitle(title);
        writer.setPageLayout(
            QPageLayout(QPageSize(paperMm(), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        paint(painter);
        painter.end();
    }
    restoreIdeographs(pdf);
    return pdf;
}

int PainterCanvas::contentBottomDots() const
{
    int bottom = 0;
    for (const Op& op : m_ops) {
        const int b = op.image.isNull() ? MmToDots(op.yMm, m_dpi) + op.size * m_dpi * 3 / (72 * 2)
                                        : op.rect.bottom() + 1;
        bottom = qMax(bottom, b);
    }
    return bottom;
}

int PainterCanvas::drawnLengthDots() const
{
    return contentBottomDots() + MmToDots(4, m_dpi);
}

QImage PainterCanvas::BlankPage(int width, int height, int dpi)
{
    QImage image(width, height, QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    return image;
}

} // namespace kova
