#include "settings/Settings.h"

#include "i18n/Lang.h"
#include "logging/RunLog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace kova {

namespace {

const QString Language = QStringLiteral("Language");
const QString Main = QStringLiteral("main");
const QString Cloud = QStringLiteral("KovaCloud");
const QString Format = QStringLiteral("Format");
const QString Config = QStringLiteral("Config");

const QTime DefaultFromTime(9, 0, 0);
const QTime DefaultToTime(3, 30, 0);

// ---- reading values --------------------------------------------------------

const QRegularExpression& wholeNumberPattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    return re;
}

// Decimal with an optional sign, or "0x" followed by hexadecimal digits; anything
// else, or a value outside [lo, hi], is not a number.
std::optional<qint64> parseInteger(const QString& text, qint64 lo, qint64 hi)
{
    const QString t = text.trimmed();
    bool ok = false;
    qint64 v = 0;
    if (t.size() > 2 && t[0] == QLatin1Char('0') && (t[1] == QLatin1Char('x') || t[1] == QLatin1Char('X'))) {
        static const QRegularExpression hex(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]+")));
        const QString digits = t.mid(2);
        if (!hex.match(digits).hasMatch())
            return std::nullopt;
        v = digits.toLongLong(&ok, 16);
    } else {
        if (!wholeNumberPattern().match(t).hasMatch())
            return std::nullopt;
        v = t.toLongLong(&ok, 10);
    }
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// A time of day as the process's time format reads it: H:m, H:m:s or H:m:s.z.
std::optional<QTime> parseTimeOfDay(const QString& text)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\\.([0-9]{1,3}))?)?")));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int ms = m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), ms);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

QString timeText(const QTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

class Reader
{
public:
    explicit Reader(const IniDocument& doc) : m_doc(doc) {}

    QString text(const QString& section, const QString& key, const QString& def) const
    {
        return m_doc.value(section, key).value_or(def);
    }
    int int32(const QString& section, const QString& key, int def) const
    {
        return static_cast<int>(
            int64(section, key, def, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    }
    qint64 int64(const QString& section, const QString& key, qint64 def,
                 qint64 lo = std::numeric_limits<qint64>::min(),
                 qint64 hi = std::numeric_limits<qint64>::max()) const
    {
        const auto v = m_doc.value(section, key);
        if (!v)
            return def;
        return parseInteger(*v, lo, hi).value_or(def);
    }

private:
    const IniDocument& m_doc;
};

// ---- the file --------------------------------------------------------------

enum class FileState
{
    Missing,
    Read,
    Unreadable
};

FileState readFile(const QString& path, QByteArray& bytes, QString& error)
{
    if (!QFileInfo::exists(path))
        return FileState::Missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return FileState::Unreadable;
    }
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = f.errorString();
        return FileState::Unreadable;
    }
    return FileState::Read;
}

// The file holds the application key: a temporary file of mode 0600 in the same
// folder, written whole, flushed to disk and renamed over the old one, so that a
// crash or a full disk leaves either the old file or the new one, never half.
QString writeFileAtomically(const QString& path, const QByteArray& data)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray tmpl = target + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return qt_error_string(errno);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return qt_error_string(err);
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return fail(errno);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += n;
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return qt_error_string(err);
    }
    if (::rename(tmpl.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return qt_error_string(err);
    }
    // Make the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return QString();
}

QString cannotSave(int lang, const QString& path, const QString& why)
{
    return LangText(lang, QStringLiteral("无法保存设置文件 ") + path + QStringLiteral("：") + why,
                    QStringLiteral("Cannot save the settings file ") + path + QStringLiteral(": ") + why);
}

// Reads the file as it is now (a dealer may have edited it since the last load),
// lets `apply` set the keys, and writes it back atomically. Returns the reason on failure.
template <typename Apply> QString rewriteFile(const QString& path, int lang, Apply apply)
{
    QByteArray bytes;
    QString error;
    if (readFile(path, bytes, error) == FileState::Unreadable)
        return cannotSave(lang, path, error); // never replace a file whose other keys we could not read
    IniDocument doc = IniDocument::fromBytes(bytes);
    apply(doc);
    error = writeFileAtomically(path, doc.toBytes());
    return error.isEmpty() ? QString() : cannotSave(lang, path, error);
}

void writeExitKeys(IniDocument& doc, const AppSettings& s)
{
    doc.setValue(Language, QStringLiteral("Lang"), QString::number(s.LangCodePage));
    doc.setValue(Main, QStringLiteral("BatchNum"), QString::number(s.BatchNum));
    doc.setValue(Main, QStringLiteral("RoamTimer"), QString::number(s.RoamTimer));
}

QString withTrailingSlash(const QString& root)
{
    return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

} // namespace

// ---- IniDocument -----------------------------------------------------------

namespace {
bool isSectionLine(const QString& line, QString* name = nullptr)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    if (name) {
        const qsizetype end = t.indexOf(QLatin1Char(']'));
        *name = (end < 0 ? t.mid(1) : t.mid(1, end - 1)).trimmed();
    }
    return true;
}

// The key of a "key=value" line, or an empty string.
QString keyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed();
}
} // namespace

IniDocument IniDocument::fromBytes(const QByteArray& bytes)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    QString text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(data);
    if (utf8.hasError()) {
        // Files written by older versions are in the Chinese Windows code page.
        QStringDecoder gbk("GBK");
        // Without a GBK converter, Latin-1 still keeps every ASCII key and value intact.
        text = gbk.isValid() ? QString(gbk.decode(data)) : QString::fromLatin1(data);
    }
    IniDocument doc;
    if (text.contains(QLatin1String("\r\n")))
        doc.m_eol = QStringLiteral("\r\n");
    doc.m_lines = text.split(QLatin1Char('\n'));
    if (!doc.m_lines.isEmpty() && doc.m_lines.last().isEmpty())
        doc.m_lines.removeLast();
    for (QString& l : doc.m_lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return doc;
}

QList<std::pair<QString, QString>> IniDocument::entries(const QString& section) const
{
    QList<std::pair<QString, QString>> out;
    bool inSection = false;
    for (const QString& line : m_lines) {
        QString name;
        if (isSectionLine(line, &name)) {
            if (inSection)
                break; // only the first section of a name counts
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const QString key = keyOf(line);
        if (!inSection || key.isEmpty() || line.trimmed().startsWith(QLatin1Char(';')))
            continue;
        if (std::any_of(out.begin(), out.end(),
                        [&](const auto& e) { return e.first.compare(key, Qt::CaseInsensitive) == 0; }))
            continue;
        out.append({key, line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed()});
    }
    return out;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    bool inSection = false;
    for (const QString& line : m_lines) {
        QString name;
        if (isSectionLine(line, &name)) {
            if (inSection)
                return std::nullopt; // only the first section of a name counts
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection && keyOf(line).compare(key, Qt::CaseInsensitive) == 0 && !keyOf(line).isEmpty())
            return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    return std::nullopt;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    QString v = value;
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));

    qsizetype start = -1; // the first section of that name
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        QString name;
        if (isSectionLine(m_lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0) {
            start = i;
            break;
        }
    }
    if (start < 0) {
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + v;
        return;
    }
    qsizetype lastFilled = start;
    for (qsizetype i = start + 1; i < m_lines.size() && !isSectionLine(m_lines[i]); ++i) {
        const QString k = keyOf(m_lines[i]);
        if (!k.isEmpty() && k.compare(key, Qt::CaseInsensitive) == 0) {
            m_lines[i] = k + QLatin1Char('=') + v;
            return;
        }
        if (!m_lines[i].trimmed().isEmpty())
            lastFilled = i;
    }
    m_lines.insert(lastFilled + 1, key + QLatin1Char('=') + v);
}

void IniDocument::clearSection(const QString& section)
{
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size();) {
        QString name;
        if (isSectionLine(m_lines[i], &name)) {
            if (inSection)
                return; // only the first section of a name counts
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
        } else if (inSection && !keyOf(m_lines[i]).isEmpty() &&
                   !m_lines[i].trimmed().startsWith(QLatin1Char(';'))) {
            m_lines.removeAt(i);
            continue;
        }
        ++i;
    }
}

QByteArray IniDocument::toBytes() const
{
    QString out;
    for (const QString& l : m_lines)
        out += l + m_eol;
    return out.toUtf8();
}

// ---- the view --------------------------------------------------------------

QString SettingsView::cbbPrinterBillText() const
{
    return cbbPrinterBillIndex >= 0 && cbbPrinterBillIndex < cbbPrinterBillItems.size()
               ? cbbPrinterBillItems.at(cbbPrinterBillIndex)
               : QString();
}

void SettingsView::setPrinterList(QStringList installed, const QString& chosen)
{
    cbbPrinterBillItems = installed; // by value: the list may be this view's own
    cbbPrinterBillIndex = -1;
    cbbPrinterBillMissing = -1;
    if (chosen.isEmpty())
        return;
    for (qsizetype i = 0; i < installed.size(); ++i) {
        if (installed.at(i).compare(chosen, Qt::CaseInsensitive) == 0) {
            cbbPrinterBillIndex = static_cast<int>(i);
            return;
        }
    }
    cbbPrinterBillItems << chosen;
    cbbPrinterBillIndex = cbbPrinterBillMissing = static_cast<int>(installed.size());
}

void SettingsView::lockFilledAccountEdits()
{
    if (!edtApp_id.isEmpty())
        setReadOnly(SettingsEdit::App_id, true);
    if (!edtApp_Root.isEmpty())
        setReadOnly(SettingsEdit::App_Root, true);
    if (!edtApp_Key.isEmpty())
        setReadOnly(SettingsEdit::App_Key, true);
}

// ---- load and save ---------------------------------------------------------

QList<SlipRoute> ReadSlipRoutes(const IniDocument& doc)
{
    QList<SlipRoute> routes;
    for (const auto& [code, value] : doc.entries(QStringLiteral("SlipPrinters"))) {
        const QStringList parts = value.split(QLatin1Char(';'));
        SlipRoute route;
        route.code = code;
        route.printer = parts.first().trimmed();
        for (const QString& part : parts.mid(1)) {
            const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
            const QString v = part.section(QLatin1Char('='), 1).trimmed();
            if (key.compare(QLatin1String("fallback"), Qt::CaseInsensitive) == 0) {
                route.fallback = v;
            } else if (key.compare(QLatin1String("after"), Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const int seconds = v.toInt(&ok);
                if (ok && seconds >= 0)
                    route.afterSeconds = seconds;
            }
        }
        if (!route.printer.isEmpty())
            routes.append(route);
    }
    return routes;
}

QString CheckSlipRoutes(const QList<SlipRoute>& routes, int lang)
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    // What the section's form cannot hold in a name: its separators and a line break.
    static const QRegularExpression unfit(QStringLiteral("[;=\\r\\n]"));
    QStringList seen;
    for (const SlipRoute& r : routes) {
        const QString code = r.code.trimmed();
        if (!digits.match(code).hasMatch())
            return LangText(lang, QStringLiteral("分单类别不是数字：“") + r.code + QStringLiteral("”"),
                            QStringLiteral("The slip category code '") + r.code +
                                QStringLiteral("' is not a number"));
        if (seen.contains(code))
            return LangText(lang, QStringLiteral("分单类别 ") + code + QStringLiteral(" 出现了两次"),
                            QStringLiteral("The slip category code ") + code +
                                QStringLiteral(" is given twice"));
        seen << code;
        if (r.printer.trimmed().isEmpty())
            return LangText(lang, QStringLiteral("分单类别 ") + code + QStringLiteral(" 没有选择打印机"),
                            QStringLiteral("No printer chosen for the slip category ") + code);
        for (const QString& name : {r.printer, r.fallback})
            if (name.contains(unfit))
                return LangText(lang, QStringLiteral("打印机名称不能含有“;”或“=”：") + name,
                                QStringLiteral("A printer name cannot hold ';' or '=': ") + name);
        if (r.fallback.trimmed().compare(r.printer.trimmed(), Qt::CaseInsensitive) == 0)
            return LangText(lang,
                            QStringLiteral("分单类别 ") + code + QStringLiteral(" 的备用打印机与打印机相同"),
                            QStringLiteral("The fallback printer of the slip category ") + code +
                                QStringLiteral(" is its own printer"));
    }
    return QString();
}

void WriteSlipRoutes(IniDocument& doc, const QList<SlipRoute>& routes)
{
    const QString section = QStringLiteral("SlipPrinters");
    doc.clearSection(section);
    const SlipRoute standard;
    for (const SlipRoute& r : routes) {
        QString value = r.printer.trimmed();
        if (!r.fallback.trimmed().isEmpty())
            value += QStringLiteral(";fallback=") + r.fallback.trimmed();
        if (!r.fallback.trimmed().isEmpty() || r.afterSeconds != standard.afterSeconds)
            value += QStringLiteral(";after=") + QString::number(r.afterSeconds);
        doc.setValue(section, r.code.trimmed(), value);
    }
}

void LoadSettings(const QString& iniPath, AppSettings& settings, SettingsView& view, RunLog& log)
{
    QByteArray bytes;
    QString error;
    if (readFile(iniPath, bytes, error) == FileState::Unreadable)
        log.WriteLog(2,
                     QStringLiteral("LoadSettings cannot read ") + iniPath + QStringLiteral(": ") + error +
                         QStringLiteral("; using the defaults"),
                     true);
    const IniDocument doc = IniDocument::fromBytes(bytes);
    const Reader r(doc);
    const AppSettings def;
    AppSettings& s = settings;

    s.LangCodePage = r.int32(Language, QStringLiteral("Lang"), def.LangCodePage);
    s.TraditionalForm = r.text(Language, QStringLiteral("TraditionalForm"), def.TraditionalForm);
    s.BatchNum = r.int32(Main, QStringLiteral("BatchNum"), def.BatchNum);
    s.RoamTimer = r.int32(Main, QStringLiteral("RoamTimer"), def.RoamTimer);

    s.open_app_id = r.text(Cloud, QStringLiteral("open_app_id"), def.open_app_id);
    s.open_app_key = r.text(Cloud, QStringLiteral("open_app_key"), def.open_app_key);
    s.open_app_root = r.text(Cloud, QStringLiteral("open_app_root"), def.open_app_root);
    s.MoneyUnit = r.text(Cloud, QStringLiteral("MoneyUnit"), def.MoneyUnit);

    s.Shop_id = r.int64(Cloud, QStringLiteral("Shop_id"), def.Shop_id);
    s.Area_id = r.int64(Cloud, QStringLiteral("Area_id"), def.Area_id);
    s.Dev_id = r.int64(Cloud, QStringLiteral("Dev_id"), def.Dev_id);
    s.Shop_No = r.text(Cloud, QStringLiteral("Shop_No"), def.Shop_No);
    s.Shop_Name = r.text(Cloud, QStringLiteral("Shop_Name"), def.Shop_Name);

    s.PrintGoods = r.int32(Format, QStringLiteral("PrintGoods"), def.PrintGoods);
    s.PrintBill = r.int32(Format, QStringLiteral("PrintBill"), def.PrintBill);
    s.PrintPosBill = r.int32(Format, QStringLiteral("PrintPosBill"), def.PrintPosBill);
    s.PrintGoodsNo = r.text(Format, QStringLiteral("PrintGoodsNo"), def.PrintGoodsNo);
    s.BillPrintName = r.text(Config, QStringLiteral("BillPrintName"), def.BillPrintName);
    s.CommandPortAllowFrom =
        r.text(QStringLiteral("CommandPort"), QStringLiteral("AllowFrom"), def.CommandPortAllowFrom);

    // A bad time used to stop the whole load; now it gives its default and says so.
    auto readTime = [&](const QString& key, const QTime& fallback) {
        const QString raw = r.text(Format, key, timeText(fallback));
        if (const auto t = parseTimeOfDay(raw))
            return *t;
        log.WriteLog(2,
                     key + QStringLiteral(" \"") + raw + QStringLiteral("\" is not a valid time; using ") +
                         timeText(fallback),
                     true);
        return fallback;
    };
    s.FromTime = readTime(QStringLiteral("FromTime"), DefaultFromTime);
    s.ToTime = readTime(QStringLiteral("ToTime"), DefaultToTime);
    s.PrintDevID = r.int64(Format, QStringLiteral("PrintDevID"), def.PrintDevID);
    // Only 58 mm rolls differ; any other value prints on 80 mm paper.
    s.PaperWidth = r.int32(Format, QStringLiteral("PaperWidth"), def.PaperWidth) == 58 ? 58 : def.PaperWidth;
    s.SlipPrinters = ReadSlipRoutes(doc);
    s.UpgradeInfoAddress =
        r.text(QStringLiteral("Upgrade"), QStringLiteral("InfoAddress"), def.UpgradeInfoAddress);
    s.UpgradePublicKey = r.text(QStringLiteral("Upgrade"), QStringLiteral("PublicKey"), def.UpgradePublicKey);

    s.open_app_root = withTrailingSlash(s.open_app_root);

    view.edtApp_id = s.open_app_id;
    view.edtApp_Root = s.open_app_root;
    view.edtApp_Key = s.open_app_key;
    view.edtArea_id = QString::number(s.Area_id);
    view.edtDev_id = QString::number(s.Dev_id);
    view.edtsMoneyUnit = s.MoneyUnit;
    view.lockFilledAccountEdits();
    view.chxPrintGoods = s.PrintGoods == 1;
    view.chxPrintAppBill = s.PrintBill == 1;
    view.chxPrintPosBill = s.PrintPosBill == 1;
    view.edtGoodsCode = s.PrintGoodsNo;
    view.edtPrintDev = QString::number(s.PrintDevID);
    view.edtFrom = s.FromTime;
    view.edtTo = s.ToTime;
    view.slipPrinters = s.SlipPrinters;

    view.setPrinterList(view.cbbPrinterBillItems, s.BillPrintName);
    s.printerIndex = view.cbbPrinterBillIndex;
}

SettingsSaveResult SaveSettings(const QString& iniPath, AppSettings& settings, const SettingsView& view,
                                RunLog& log)
{
    const int lang = settings.LangCodePage;
    auto refuse = [&](const QString& reason) {
        log.WriteLog(2, QStringLiteral("SaveSettings ") + reason, true);
        return SettingsSaveResult{false, reason};
    };
    auto notWhole = [&](const QString& zhField, const QString& enField, const QString& text) {
        return LangText(lang, zhField + QStringLiteral("不是整数：“") + text + QStringLiteral("”"),
                        QLatin1Char('\'') + text + QStringLiteral("' is not a valid whole number for ") +
                            enField);
    };

    // Convert everything first: a field that does not convert leaves the file
    // and the values in memory as they were.
    AppSettings s = settings;
    s.open_app_id = view.edtApp_id;
    s.open_app_key = view.edtApp_Key;
    s.open_app_root = withTrailingSlash(view.edtApp_Root);
    s.MoneyUnit = view.edtsMoneyUnit;

    auto wholeNumber = [&](const QString& text) -> std::optional<qint64> {
        if (!wholeNumberPattern().match(text.trimmed()).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    };
    const auto area = wholeNumber(view.edtArea_id);
    if (!area)
        return refuse(notWhole(QStringLiteral("区域ID"), QStringLiteral("the area ID"), view.edtArea_id));
    const auto dev = wholeNumber(view.edtDev_id);
    if (!dev)
        return refuse(notWhole(QStringLiteral("设备ID"), QStringLiteral("the device ID"), view.edtDev_id));
    s.FromTime = view.edtFrom;
    s.ToTime = view.edtTo;
    s.Area_id = *area;
    s.Dev_id = *dev;
    s.printerIndex = view.cbbPrinterBillText().isEmpty() ? -1 : view.cbbPrinterBillIndex;
    s.BillPrintName = view.cbbPrinterBillText();
    s.PrintBill = view.chxPrintAppBill ? 1 : 0;
    s.PrintPosBill = view.chxPrintPosBill ? 1 : 0;
    s.PrintGoods = view.chxPrintGoods ? 1 : 0;
    s.PrintGoodsNo = view.edtGoodsCode;
    // "0" + the edit's text: an empty edit gives 0; anything but digits is refused.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]*")));
    bool devOk = digits.match(view.edtPrintDev).hasMatch();
    const qint64 printDev = devOk ? QString(QStringLiteral("0") + view.edtPrintDev).toLongLong(&devOk) : 0;
    if (!devOk)
        return refuse(notWhole(QStringLiteral("打印设备号"), QStringLiteral("the print device number"),
                               view.edtPrintDev));
    s.PrintDevID = printDev;
    if (!s.FromTime.isValid() || !s.ToTime.isValid())
        return refuse(LangText(lang, QStringLiteral("时间无效"),
                               QStringLiteral("The active window's time is not valid")));
    if (const QString why = CheckSlipRoutes(view.slipPrinters, lang); !why.isEmpty())
        return refuse(why);
    s.SlipPrinters = view.slipPrinters;

    const QString error = rewriteFile(iniPath, lang, [&s](IniDocument& doc) {
        writeExitKeys(doc, s);
        doc.setValue(Cloud, QStringLiteral("open_app_id"), s.open_app_id);
        doc.setValue(Cloud, QStringLiteral("open_app_key"), s.open_app_key);
        doc.setValue(Cloud, QStringLiteral("open_app_root"), s.open_app_root);
        doc.setValue(Cloud, QStringLiteral("MoneyUnit"), s.MoneyUnit);
        doc.setValue(Cloud, QStringLiteral("Shop_id"), QString::number(s.Shop_id));
        doc.setValue(Cloud, QStringLiteral("Shop_No"), s.Shop_No);
        doc.setValue(Cloud, QStringLiteral("Shop_Name"), s.Shop_Name);
        doc.setValue(Cloud, QStringLiteral("Area_id"), QString::number(s.Area_id));
        doc.setValue(Cloud, QStringLiteral("Dev_id"), QString::number(s.Dev_id));
        doc.setValue(Format, QStringLiteral("PrintGoods"), QString::number(s.PrintGoods));
        doc.setValue(Format, QStringLiteral("PrintGoodsNo"), s.PrintGoodsNo);
        doc.setValue(Config, QStringLiteral("BillPrintName"), s.BillPrintName);
        doc.setValue(Format, QStringLiteral("PrintBill"), QString::number(s.PrintBill));
        doc.setValue(Format, QStringLiteral("PrintPosBill"), QString::number(s.PrintPosBill));
        doc.setValue(Format, QStringLiteral("PrintDevID"), QString::number(s.PrintDevID));
        doc.setValue(Format, QStringLiteral("FromTime"), timeText(s.FromTime));
        doc.setValue(Format, QStringLiteral("ToTime"), timeText(s.ToTime));
        WriteSlipRoutes(doc, s.SlipPrinters);
    });
    if (!error.isEmpty())
        return refuse(error);
    settings = s;
    return {true, QString()};
}

SettingsSaveResult btnSaveConfigClick(const QString& iniPath, AppSettings& settings, SettingsView& view,
                                      RunLog& log)
{
    SettingsSaveResult r = SaveSettings(iniPath, settings, view, log);
    if (r.saved)
        view.lockFilledAccountEdits();
    return r;
}

SettingsSaveResult SaveSettingsAtExit(const QString& iniPath, const AppSettings& settings)
{
    const QString error = rewriteFile(iniPath, settings.LangCodePage,
                                      [&settings](IniDocument& doc) { writeExitKeys(doc, settings); });
    return {error.isEmpty(), error};
}

} // namespace kova
