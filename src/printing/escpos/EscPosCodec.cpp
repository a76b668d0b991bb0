/*
 * Parses one printer's settings entry, turns a drawn page into the printer's 1-bit dots and builds
 * the ESC/POS byte strings the monitor sends and expects back. ParsePrinterConfig fills a
 * PrinterConfig from "address;key=value" text. ToMonoRaster and then EncodeJob turn an image into
 * a complete job: reset, raster bands, optional beep, cut, optional drawer kick. The other
 * builders make the process id, transmit status and real-time status requests and the process id
 * answer to look for. IsStatusByte and StatusFromRealTime turn the three real-time answers into
 * one condition.
 */
#include "printing/escpos/EscPosCodec.h"

#include "i18n/ParseText.h"

#include <QStringList>
#include <QUrl>

namespace kova::escpos {

namespace {
// Trims the text and ignores case, so " Yes " and "ON" both read as true. *ok is false only when
// the text is none of the eight accepted words.
bool ParseBool(const QString& v, bool* ok)
{
    const QString s = v.trimmed().toLower();
    *ok = true;
    if (s == QLatin1String("1") || s == QLatin1String("yes") || s == QLatin1String("true") ||
        s == QLatin1String("on"))
        return true;
    if (s == QLatin1String("0") || s == QLatin1String("no") || s == QLatin1String("false") ||
        s == QLatin1String("off"))
        return false;
    *ok = false;
    return false;
}
} // namespace

// config is reset first, so after a failure it holds only what was parsed before the failing step.
bool ParsePrinterConfig(const QString& name, const QString& value, PrinterConfig& config, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    config = PrinterConfig();
    config.name = name.trimmed();
    if (config.name.isEmpty())
        return fail(QStringLiteral("a printer without a name"));
    // split always gives at least one part, so first() is defined even for an empty value, which
    // then fails as neither tcp nor usb.
    const QStringList parts = value.split(QLatin1Char(';'));
    config.address = parts.first().trimmed();
    if (config.address.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        QString hostPort = config.address.mid(6);
        if (hostPort.endsWith(QLatin1Char('/')))
            hostPort.chop(1);
        QString host = hostPort;
        QString portText;
        // A bracketed address may carry a port only after the bracket: "[fe80::1]:9100" gives host
        // fe80::1 and port 9100, while "[fe80::1]" leaves portText null and keeps the default
        // 9100.
        if (hostPort.startsWith(QLatin1Char('['))) { // [v6 address]:port
            const int close = hostPort.indexOf(QLatin1Char(']'));
            if (close < 0)
                return fail(QStringLiteral("an address without its closing bracket"));
            host = hostPort.mid(1, close - 1);
            const QString rest = hostPort.mid(close + 1);
            if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
                return fail(QStringLiteral("an address that does not parse"));
            if (!rest.isEmpty())
                portText = rest.mid(1);
        } else if (const int colon = hostPort.indexOf(QLatin1Char(':')); colon >= 0) {
            host = hostPort.left(colon);
            portText = hostPort.mid(colon + 1);
        }
        // Null, not empty, marks "no port written"; "host:" yields an empty, non-null text that
        // still goes through the number check.
        if (!portText.isNull()) {
            const std::optional<qint64> port = ReadWholeNumber(portText, WholeNumberForm::Digits, 1, 65535);
            if (!port)
                return fail(QStringLiteral("a port that is not a number from 1 to 65535"));
            config.port = quint16(*port);
        }
        if (host.isEmpty() || host.contains(QLatin1Char('/')))
            return fail(QStringLiteral("an address without a host"));
        config.host = host;
    } else if (config.address.startsWith(QLatin1String("usb:"), Qt::CaseInsensitive)) {
        // After "usb:" only an absolute path is accepted, e.g. "usb:/dev/usb/lp0".
        config.devicePath = config.address.mid(4);
        if (!config.devicePath.startsWith(QLatin1Char('/')))
            return fail(QStringLiteral("a device path that is not absolute"));
    } else {
        return fail(QStringLiteral("an address that is neither tcp://HOST[:PORT] nor usb:PATH"));
    }
    // Options come after the first ';'. Empty ones (";;") are skipped. A key given twice keeps its
    // last value. Any unknown key fails the whole entry.
    for (int i = 1; i < parts.size(); ++i) {
        const QString option = parts.at(i).trimmed();
        if (option.isEmpty())
            continue;
        const int eq = option.indexOf(QLatin1Char('='));
        // With no '=', eq is -1, so left(-1) keeps the whole option as the key and the value is
        // null, which none of the checks below accept.
        const QString key = option.left(eq).trimmed().toLower();
        const QString v = eq < 0 ? QString() : option.mid(eq + 1).trimmed();
        bool ok = false;
        if (key == QLatin1String("width")) {
            const std::optional<qint64> w = ReadWholeNumber(v, WholeNumberForm::Signed, 8, 4096);
            if (!w)
                return fail(QStringLiteral("a width that is not a number of dots"));
            config.widthDots = int(*w);
            ok = true;
        } else if (key == QLatin1String("drawer")) {
            config.drawer = ParseBool(v, &ok);
        } else if (key == QLatin1String("beep")) {
            config.beep = ParseBool(v, &ok);
        } else if (key == QLatin1String("ids")) {
            // "ids=auto" leaves the choice to the printer. Otherwise the value must be one of
            // ParseBool's words, so "ids=yes" gives Yes and "ids=0" gives No.
            if (v.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
                config.ids = PrinterConfig::Ids::Auto;
                ok = true;
            } else {
                config.ids = ParseBool(v, &ok) ? PrinterConfig::Ids::Yes : PrinterConfig::Ids::No;
            }
        } else if (key == QLatin1String("proof")) {
            const std::optional<qint64> seconds = ReadWholeNumber(v, WholeNumberForm::Signed, 1, 600);
            // The proof wait must be 1 to 600 seconds; outside that range the option fails as a
            // value that does not parse.
            ok = seconds.has_value();
            if (ok)
                config.proofSeconds = int(*seconds);
        } else {
            return fail(QStringLiteral("an unknown option \"%1\"").arg(key));
        }
        if (!ok)
            return fail(QStringLiteral("option \"%1\" has a value that does not parse").arg(key));
    }
    return true;
}

QImage ToMonoRaster(const QImage& image)
{
    // Read as 32-bit pixels: a receipt is mostly white, and its text is grey on white
    // (the gray value is then any of the three channels); other colours, from a logo,
    // take their gray value (qGray). Faster than a converted grayscale copy, which
    // goes through a colour transform per pixel.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    // Index 1 is black and index 0 white, so the zeroed rows below start all white and only dark
    // pixels need a bit set.
    QImage mono(rgb.size(), QImage::Format_Mono);
    mono.setColor(0, qRgb(255, 255, 255));
    mono.setColor(1, qRgb(0, 0, 0));
    const int width = rgb.width();
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = mono.scanLine(y);
        // Clears the whole padded row, as a new QImage's memory is not initialised.
        std::fill(dst, dst + mono.bytesPerLine(), uchar(0));
        for (int x = 0; x < width; ++x) {
            // Forcing the alpha byte to full ignores transparency, so a fully white pixel of any
            // alpha takes the fast skip.
            const QRgb c = src[x] | 0xff000000u;
            if (c == 0xffffffffu)
                continue;
            const int r = qRed(c);
            const int gray = (r == qGreen(c) && r == qBlue(c)) ? r : qGray(c);
            // Gray 127 becomes a black dot and 128 stays white. Dot x sets bit 0x80 >> (x & 7) of
            // byte x >> 3; for x = 10 that is byte 1, mask 0x20.
            if (gray < 128)
                dst[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return mono;
}

QByteArray EncodeJob(const QImage& mono, const JobBytes& extras)
{
    // Whole bytes per row: 576 dots give 72 bytes, 577 give 73. Only these bytes of each scan line
    // are sent, not its padding to bytesPerLine.
    const int rowBytes = (mono.width() + 7) / 8;
    QByteArray out;
    out.reserve(rowBytes * mono.height() + 64);
    out.append("\x1b\x40", 2); // ESC @
    // Bands of at most 256 rows each get their own header: a 600-row image goes as 256, 256 and 88
    // rows.
    for (int top = 0; top < mono.height(); top += 256) {
        const int rows = qMin(256, mono.height() - top);
        // Width in bytes and height in rows follow the command, each as a low byte then a high
        // byte.
        const char head[] = {
            '\x1d',         'v', '0', '\0', char(rowBytes & 0xff), char(rowBytes >> 8), char(rows & 0xff),
            char(rows >> 8)};
        out.append(head, sizeof head);
        for (int y = top; y < top + rows; ++y)
            out.append(reinterpret_cast<const char*>(mono.constScanLine(y)), rowBytes);
    }
    if (extras.beep)
        out.append("\x1b\x42\x02\x02", 4); // ESC B: two beeps, 200 ms each
    out.append("\x1d\x56\x42\x00", 4);     // GS V 66 0: feed to the cutter and cut
    if (extras.drawer)
        out.append("\x1b\x70\x00\x19\xfa", 5); // ESC p: pin 2, 50 ms on, 500 ms off
    return out;
}

QByteArray ProcessIdRequest(const QByteArray& digits4)
{
    // Only the first four characters of digits4 are used. The caller passes four zero-padded
    // digits.
    return QByteArray("\x1d\x28\x48\x06\x00\x30\x30", 7) + digits4.left(4);
}

QByteArray ProcessIdAnswer(const QByteArray& digits4)
{
    // The reply the printer sends for a process id, ended by a zero byte. waitForProof looks for
    // it in what the printer returns.
    return QByteArray("\x37\x22", 2) + digits4.left(4) + QByteArray(1, '\0');
}

QByteArray TransmitStatusRequest()
{
    return QByteArray("\x1d\x72\x01", 3);
}

QByteArray RealTimeStatusRequest(int n)
{
    return QByteArray("\x10\x04", 2) + char(n);
}

bool IsStatusByte(quint8 b)
{
    // 0x93 selects bits 0, 1, 4 and 7, and 0x12 requires bits 1 and 4 set and the other two clear.
    return (b & 0x93) == 0x12;
}

PrinterStatus StatusFromRealTime(quint8 printer, quint8 offline, quint8 paper)
{
    QStringList words;
    // Every condition found goes into reasons, but the returned condition is the first that holds
    // in the order tested below: paper end, cover, error, offline, paper low.
    const bool paperEnd = (paper & 0x60) || (offline & 0x20);
    const bool cover = offline & 0x04;
    const bool error = offline & 0x40;
    const bool off = printer & 0x08;
    const bool low = paper & 0x0c;
    if (paperEnd)
        words << QStringLiteral("paper-end");
    if (cover)
        words << QStringLiteral("cover-open");
    if (error)
        words << QStringLiteral("error");
    if (off)
        words << QStringLiteral("offline");
    if (low)
        words << QStringLiteral("paper-near-end");
    const QString reasons = words.join(QLatin1Char(','));
    if (paperEnd)
        return {PrinterCondition::PaperOut, reasons};
    if (cover)
        return {PrinterCondition::CoverOpen, reasons};
    if (error)
        return {PrinterCondition::Error, reasons};
    if (off)
        return {PrinterCondition::Offline, reasons};
    if (low)
        return {PrinterCondition::PaperLow, reasons};
    return {PrinterCondition::Ready, reasons};
}

} // namespace kova::escpos
