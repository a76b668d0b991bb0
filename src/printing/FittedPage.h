#pragma once
// One job's page as the layout places it, fitted into the printable width of the
// paper when it is handed to the printer.
//
// The layout counts columns of a monospaced font (a double-width character takes
// two) and pads with blanks, so columns line up only while every row keeps the
// same column width. When the widest row would end past the printable width, the
// whole column grid is narrowed, the same for every row of the job: positions and
// glyph widths together, the height of the text unchanged. A rule (a row of
// dashes and points) is narrowed on its own as far as it needs to end inside the
// printable width. Titles are centred by their drawn width, narrowed only when
// they are wider than the paper. Pictures pass as they are: the caller fits them.

#include "printing/PrintCanvas.h"

#include <QList>

namespace kova {

// The printable width of a roll: 72 mm on 80 mm paper, 48 mm on 58 mm paper.
inline constexpr int PaperWidth80 = 80;
inline constexpr int PaperWidth58 = 58;
double PrintableWidthMm(int paperWidthMm);

class FittedPage final : public PrintCanvas
{
public:
    FittedPage(PrintCanvas& target, double printableMm) : m_target(target), m_printableMm(printableMm) {}

    double printableMm() const { return m_printableMm; }
    // The drawn width of a text at a size, in millimetres, trailing blanks left out:
    // half the size for each column.
    static double TextWidthMm(QStringView text, int sizePt);

    QString printerName() const override { return m_target.printerName(); }
    int PrinterDpiX() const override { return m_target.PrinterDpiX(); }
    int PrinterDpiY() const override { return m_target.PrinterDpiY(); }
    bool hasPaperSettings() const override { return m_target.hasPaperSettings(); }
    QSize paperSize() const override { return m_target.paperSize(); }
    void setPaperSize(QSize tenthsMm) override { m_target.setPaperSize(tenthsMm); }
    void BeginDoc(const PrintJob& job) override { m_target.BeginDoc(job); }
    JobTicket EndDoc() override { return m_target.EndDoc(); }
    void AbortDoc() override { m_target.AbortDoc(); }
    void CheckReady() override { m_target.CheckReady(); }

    // A row on the column grid; widthScale must be 1 (the page decides it).
    void TextAt(const QString& text, const QString& fontName, int sizePt, double xMm, double yMm, bool bold,
                double widthScale = 1.0) override;
    void DrawPicture(const QImage& image, const QRect& dots) override;
    // A title: blanks around it are dropped and it is centred on the printable width.
    void CentredText(const QString& text, const QString& fontName, int sizePt, double yMm, bool bold);

    // Hands everything drawn so far to the target, fitted, in drawing order.
    void flush();

private:
    struct Op
    {
        enum class Kind
        {
            Row,
            Title,
            Picture
        };
        Kind kind = Kind::Row;
        QString text;
        QString font;
        int size = 0;
        double xMm = 0;
        double yMm = 0;
        bool bold = false;
        QImage image;
        QRect rect;
    };
    PrintCanvas& m_target;
    double m_printableMm;
    QList<Op> m_ops;
};

} // namespace kova
