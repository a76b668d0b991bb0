/*
 * Loads and saves the settings file while leaving its other lines untouched. A table of keys ties
 * each section and key to an AppSettings field through a member pointer, and the pointer's type
 * decides how the text is read (KeyReader) and written (KeyText). IniDocument keeps the file as
 * its lines and edits them in place, so comments, unknown keys and their order survive a save.
 * LoadSettings fills the settings and then the settings page. SaveSettings converts the page into
 * a copy, writes the file again as read fresh from disk, and commits the copy only after the write
 * succeeds.
 */
#include "settings/Settings.h"

#include "i18n/Lang.h"
#include "i18n/ParseText.h"
#include "logging/ReplaceFile.h"
#include "logging/RunLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <variant>

namespace kova {

namespace {

// ---- the keys --------------------------------------------------------------

// Which saves write a key: the exit-time save writes the keys the window changes
// while running; a key no save writes is the dealer's, edited by hand.
enum class SavedBy
{
    // Never written by a save: the file keeps whatever the dealer put there.
    None,
    // Written only when the settings page is saved.
    SettingsPage,
    // Written by the settings page's save and by the exit-time save.
    SettingsPageAndExit
};

using SettingField =
    std::variant<int AppSettings::*, qint64 AppSettings::*, QString AppSettings::*, QTime AppSettings::*>;

// One key of the settings file. Its type is its field's; its default is the field's
// value in a default AppSettings. `check` runs on every value taken in, from the
// file or from the settings page.
struct SettingKey
{
    // Matched without regard to case, like the key, by IniDocument.
    const char* section;
    const char* key;
    // The alternative held picks the KeyReader overload on reading and the text form on writing.
    SettingField field;
    SavedBy savedBy;
    // Normalizes the field after any value is taken in; null for keys that need nothing.
    void (*check)(AppSettings&) = nullptr;
};

// In the order a save writes them: a new file gets its sections and keys in this order.
// The lists of entries ([SlipPrinters], [EscPosPrinters]) have readers of their own.
const std::array<SettingKey, 25> Keys{{
    {"Language", "Lang", &AppSettings::LangCodePage, SavedBy::SettingsPageAndExit},
    {"Language", "TraditionalForm", &AppSettings::TraditionalForm, SavedBy::None},
    {"main", "BatchNum", &AppSettings::BatchNum, SavedBy::SettingsPageAndExit},
    {"main", "RoamTimer", &AppSettings::RoamTimer, SavedBy::SettingsPageAndExit},
    {"KovaCloud", "open_app_id", &AppSettings::open_app_id, SavedBy::SettingsPage},
    {"KovaCloud", "open_app_key", &AppSettings::open_app_key, SavedBy::SettingsPage},
    {"KovaCloud", "open_app_root", &AppSettings::open_app_root, SavedBy::SettingsPage,
     [](AppSettings& s) {
         if (!s.open_app_root.endsWith(QLatin1Char('/')))
             s.open_app_root += QLatin1Char('/');
     }},
    {"KovaCloud", "MoneyUnit", &AppSettings::MoneyUnit, SavedBy::SettingsPage},
    {"KovaCloud", "Shop_id", &AppSettings::Shop_id, SavedBy::SettingsPage},
    {"KovaCloud", "Shop_No", &AppSettings::Shop_No, SavedBy::SettingsPage},
    {"KovaCloud", "Shop_Name", &AppSettings::Shop_Name, SavedBy::SettingsPage},
    {"KovaCloud", "Area_id", &AppSettings::Area_id, SavedBy::SettingsPage},
    {"KovaCloud", "Dev_id", &AppSettings::Dev_id, SavedBy::SettingsPage},
    {"Format", "PrintGoods", &AppSettings::PrintGoods, SavedBy::SettingsPage},
    {"Format", "PrintGoodsNo", &AppSettings::PrintGoodsNo, SavedBy::SettingsPage},
    {"Config", "BillPrintName", &AppSettings::BillPrintName, SavedBy::SettingsPage},
    {"Format", "PrintBill", &AppSettings::PrintBill, SavedBy::SettingsPage},
    {"Format", "PrintPosBill", &AppSettings::PrintPosBill, SavedBy::SettingsPage},
    {"Format", "PrintDevID", &AppSettings::PrintDevID, SavedBy::SettingsPage},
    {"Format", "FromTime", &AppSettings::FromTime, SavedBy::SettingsPage},
    {"Format", "ToTime", &AppSettings::ToTime, SavedBy::SettingsPage},
    // Only 58 mm rolls differ; any other value prints on 80 mm paper.
    {"Format", "PaperWidth", &AppSettings::PaperWidth, SavedBy::None,
     [](AppSettings& s) { s.PaperWidth = s.PaperWidth == 58 ? 58 : AppSettings().PaperWidth; }},
    {"CommandPort", "AllowFrom", &AppSettings::CommandPortAllowFrom, SavedBy::None},
    {"Upgrade", "InfoAddress", &AppSettings::UpgradeInfoAddress, SavedBy::None},
    {"Upgrade", "PublicKey", &AppSettings::UpgradePublicKey, SavedBy::None},
}};

// Runs in table order. LoadSettings and TakeSettingsPage both call it, so settings taken from
// either source are normalized before use or saving.
void RunChecks(AppSettings& s)
{
    for (const SettingKey& k : Keys)
        if (k.check)
            k.check(s);
}

// ---- reading and writing one key ---------------------------------------------

// The file's text of a key as its field's type reads it; a missing key, or a
// number that does not read, gives the default. A bad time gives its default too,
// with a level-2 run-log line (it used to stop the whole load).
struct KeyReader
{
    // Refers to the text inside ReadKey's optional, so a KeyReader must not outlive that call.
    const QString& text;
    // Used only to name the key in the run-log line.
    const QString key;
    RunLog& log;

    // The qint32 bounds keep what ReadWholeNumber accepts within int before the cast; text that
    // does not read gives the default.
    void operator()(int& value, const int& def) const
    {
        value = static_cast<int>(ReadWholeNumber(text, WholeNumberForm::SignedOrHex,
                                                 std::numeric_limits<qint32>::min(),
                                                 std::numeric_limits<qint32>::max())
                                     .value_or(def));
    }
    // No bounds here: the whole qint64 range is accepted.
    void operator()(qint64& value, const qint64& def) const
    {
        value = ReadWholeNumber(text, WholeNumberForm::SignedOrHex).value_or(def);
    }
    // The text is taken as it is, already trimmed, so "Shop_Name=" gives an empty name, not the
    // default; "open_app_root=" becomes "/" after its check.
    void operator()(QString& value, const QString&) const { value = text; }
    // A bad time is logged and replaced instead of failing the load.
    void operator()(QTime& value, const QTime& def) const
    {
        if (const auto t = ReadTimeOfDay(text)) {
            value = *t;
            return;
        }
        log.WriteLog(2,
                     key + QStringLiteral(" \"") + text + QStringLiteral("\" is not a valid time; using ") +
                         TimeOfDayText(def),
                     true);
        value = def;
    }
};

// A missing key resets the field to the default AppSettings value, overwriting whatever the field
// held before.
void ReadKey(const IniDocument& doc, const SettingKey& k, AppSettings& s, RunLog& log)
{
    // Built once; its fields are the defaults of every key.
    static const AppSettings defaults;
    const auto text = doc.value(QLatin1String(k.section), QLatin1String(k.key));
    // The lambda is instantiated once per member pointer type, so s.*member and defaults.*member
    // have that field's type.
    std::visit(
        [&](auto member) {
            if (!text)
                s.*member = defaults.*member;
            else
                KeyReader{*text, QLatin1String(k.key), log}(s.*member, defaults.*member);
        },
        k.field);
}

// Produces the text ReadKey reads back: strings as they are, times through TimeOfDayText, numbers
// in decimal (LangCodePage 936 gives "936").
QString KeyText(const SettingKey& k, const AppSettings& s)
{
    return std::visit(
        [&s](auto member) -> QString {
            const auto& value = s.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, QString>)
                return value;
            else if constexpr (std::is_same_v<T, QTime>)
                return TimeOfDayText(value);
            else
                return QString::number(value);
        },
        k.field);
}

// Which save is writing: decides which keys WriteKeys touches.
enum class Save
{
    SettingsPage,
    Exit
};

// Writes the keys that the save writes, in the table's order.
void WriteKeys(IniDocument& doc, const AppSettings& s, Save save)
{
    for (const SettingKey& k : Keys) {
        // Of the 25 keys, the exit-time save writes 3 (Lang, BatchNum, RoamTimer) and the settings
        // page writes all but the 5 marked None, that is 20.
        const bool written =
            save == Save::Exit ? k.savedBy == SavedBy::SettingsPageAndExit : k.savedBy != SavedBy::None;
        if (written)
            doc.setValue(QLatin1String(k.section), QLatin1String(k.key), KeyText(k, s));
    }
}

// ---- the file --------------------------------------------------------------

enum class FileState
{
    // No file: treated as an empty document, not as an error.
    Missing,
    Read,
    // The file exists but could not be read in full.
    Unreadable
};

FileState readFile(const QString& path, QByteArray& bytes, QString& error)
{
    // Checked first so that a missing file gives Missing rather than an open error.
    if (!QFileInfo::exists(path))
        return FileState::Missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return FileState::Unreadable;
    }
    // A read can fail part way through, so the error is checked after readAll as well.
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = f.errorString();
        return FileState::Unreadable;
    }
    return FileState::Read;
}

// The refusal text in Chinese or English, chosen by lang.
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
    // A missing file goes on with no bytes, so the save creates it with its sections and keys in
    // table order.
    if (readFile(path, bytes, error) == FileState::Unreadable)
        return cannotSave(lang, path, error); // never replace a file whose other keys we could not read
    // Parsed from the bytes as they are on disk now, not from what was loaded at start.
    IniDocument doc = IniDocument::fromBytes(bytes);
    apply(doc);
    // The file holds the application key: readable by its owner only.
    error = ReplaceFile(path, doc.toBytes(), S_IRUSR | S_IWUSR);
    // An empty result means the file was replaced.
    return error.isEmpty() ? QString() : cannotSave(lang, path, error);
}

} // namespace

// ---- IniDocument -----------------------------------------------------------

namespace {
// Any line whose trimmed text starts with '[' counts as a section. Its name is the trimmed text up
// to the first ']', or the rest of the line without one: " [ Format ] ;x" gives "Format".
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
    // Text before the first '=', trimmed. A comment line such as ";a=b" gives ";a", which never
    // equals a real key.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed();
}
} // namespace

IniDocument IniDocument::fromBytes(const QByteArray& bytes)
{
    QByteArrayView data(bytes);
    // A UTF-8 byte order mark is dropped so that it does not become part of the first line.
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    QString text;
    // Stateless: the whole buffer is decoded in one call, and hasError reports any invalid
    // sequence in it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(data);
    // One bad sequence anywhere makes the whole file be decoded again as GBK.
    if (utf8.hasError()) {
        // Files written by older versions are in the Chinese Windows code page.
        QStringDecoder gbk("GBK");
        // Without a GBK converter, Latin-1 still keeps every ASCII key and value intact.
        text = gbk.isValid() ? QString(gbk.decode(data)) : QString::fromLatin1(data);
    }
    IniDocument doc;
    // One CRLF anywhere makes every line be written back with CRLF.
    if (text.contains(QLatin1String("\r\n")))
        doc.m_eol = QStringLiteral("\r\n");
    // A final newline leaves an empty last element, which is removed so that toBytes does not add
    // a blank line: "a=1\n" gives ["a=1"] and is written back as "a=1\n".
    doc.m_lines = text.split(QLatin1Char('\n'));
    if (!doc.m_lines.isEmpty() && doc.m_lines.last().isEmpty())
        doc.m_lines.removeLast();
    // Bare '\r' ends left by CRLF splitting are removed from each line.
    for (QString& l : doc.m_lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return doc;
}

// Key and value pairs of the first section with that name, in file order. Comment lines and lines
// without '=' are skipped, and a later repeat of a key, in any case, is ignored.
QList<std::pair<QString, QString>> IniDocument::entries(const QString& section) const
{
    QList<std::pair<QString, QString>> out;
    bool inSection = false;
    for (const QString& line : m_lines) {
        QString name;
        if (isSectionLine(line, &name)) {
            if (inSection)
                break; // only the first section of a name counts
            // Stops at the next section once inside, so a second section with the same name is
            // never read.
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

// The trimmed text after the first '=' on the first matching key line of the first such section;
// nullopt when the section or key is absent.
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
        // The isEmpty test keeps lines without '=' (an empty key) from matching an empty key name.
        if (inSection && keyOf(line).compare(key, Qt::CaseInsensitive) == 0 && !keyOf(line).isEmpty())
            return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    return std::nullopt;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    // Line breaks become spaces so the value stays on one line: "a\r\nb" becomes "a b".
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
    // A section not yet in the file is appended at the end with this key.
    if (start < 0) {
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + v;
        return;
    }
    // The new key goes after the section's last non-blank line, so blank lines that separate it
    // from the next section stay below.
    qsizetype lastFilled = start;
    for (qsizetype i = start + 1; i < m_lines.size() && !isSectionLine(m_lines[i]); ++i) {
        const QString k = keyOf(m_lines[i]);
        // An existing key keeps its own spelling and case; only its value is replaced.
        if (!k.isEmpty() && k.compare(key, Qt::CaseInsensitive) == 0) {
            m_lines[i] = k + QLatin1Char('=') + v;
            return;
        }
        if (!m_lines[i].trimmed().isEmpty())
            lastFilled = i;
    }
    m_lines.insert(lastFilled + 1, key + QLatin1Char('=') + v);
}

// Removes the key lines of the first section with that name but keeps its header, its ';' comments
// and its blank lines, so setValue can refill it in place.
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
            // removeAt moves the next line to i, so i is not advanced.
            m_lines.removeAt(i);
            continue;
        }
        ++i;
    }
}

// Always encoded as UTF-8 without a byte order mark, so a file read as GBK is written back as
// UTF-8. Every line, the last included, ends with m_eol.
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
    // An index outside the list, -1 included, gives an empty name.
    return cbbPrinterBillIndex >= 0 && cbbPrinterBillIndex < cbbPrinterBillItems.size()
               ? cbbPrinterBillItems.at(cbbPrinterBillIndex)
               : QString();
}

// The chosen name is matched without regard to case. If it is not installed, it is appended and
// marked missing: installed ["A","B"] and chosen "C" give items ["A","B","C"] with index and
// missing both 2.
void SettingsView::setPrinterList(QStringList installed, const QString& chosen)
{
    cbbPrinterBillItems = installed; // by value: the list may be this view's own
    cbbPrinterBillIndex = -1;
    cbbPrinterBillMissing = -1;
    // No name configured: nothing is selected.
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

// Only filled account fields are locked; an empty one stays editable until it is saved with a
// value.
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
    // "K1;fallback=K2;after=60" gives printer K1, fallback K2 and 60 seconds. An entry without a
    // printer is dropped.
    QList<SlipRoute> routes;
    for (const auto& [code, value] : doc.entries(QStringLiteral("SlipPrinters"))) {
        const QStringList parts = value.split(QLatin1Char(';'));
        SlipRoute route;
        route.code = code;
        // split always returns at least one part, and the first is the printer, possibly empty.
        route.printer = parts.first().trimmed();
        for (const QString& part : parts.mid(1)) {
            // The option name comes before the first '=', and its value is everything after it.
            const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
            const QString v = part.section(QLatin1Char('='), 1).trimmed();
            if (key.compare(QLatin1String("fallback"), Qt::CaseInsensitive) == 0) {
                route.fallback = v;
            } else if (key.compare(QLatin1String("after"), Qt::CaseInsensitive) == 0) {
                // A negative or unreadable number leaves the route's default of 120 seconds.
                const auto seconds =
                    ReadWholeNumber(v, WholeNumberForm::Signed, 0, std::numeric_limits<qint32>::max());
                if (seconds)
                    route.afterSeconds = static_cast<int>(*seconds);
            }
        }
        if (!route.printer.isEmpty())
            routes.append(route);
    }
    return routes;
}

QString CheckSlipRoutes(const QList<SlipRoute>& routes, int lang)
{
    // Returns the first problem found, in the interface language, or an empty string when all
    // routes pass.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    // What the section's form cannot hold in a name: its separators and a line break.
    static const QRegularExpression unfit(QStringLiteral("[;=\\r\\n]"));
    // Codes are compared as trimmed text, so "07" and "7" are two different codes.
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
        // These characters would break the "printer;fallback=...;after=..." form on one line.
        for (const QString& name : {r.printer, r.fallback})
            if (name.contains(unfit))
                return LangText(lang, QStringLiteral("打印机名称不能含有“;”或“=”：") + name,
                                QStringLiteral("A printer name cannot hold ';' or '=': ") + name);
        // The printer is known not to be empty here, so an empty fallback never matches it.
        if (r.fallback.trimmed().compare(r.printer.trimmed(), Qt::CaseInsensitive) == 0)
            return LangText(lang,
                            QStringLiteral("分单类别 ") + code + QStringLiteral(" 的备用打印机与打印机相同"),
                            QStringLiteral("The fallback printer of the slip category ") + code +
                                QStringLiteral(" is its own printer"));
    }
    return QString();
}

// Clears the section and writes every route again, so routes removed on the page disappear from
// the file. "after" is written when there is a fallback or the value differs from 120: "K1" alone,
// "K1;after=90", or "K1;fallback=K2;after=120".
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

namespace {

// Fills the settings page from the settings; the printer box keeps its list.
void ShowOnSettingsPage(AppSettings& s, SettingsView& view)
{
    // The account fields are filled before lockFilledAccountEdits, which decides from their
    // contents what to lock.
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

    // Reselects the configured name in the box's current list; a name that is not installed is
    // added to the list.
    view.setPrinterList(view.cbbPrinterBillItems, s.BillPrintName);
    // The box's position for the configured name, or -1 when no name is configured.
    s.printerIndex = view.cbbPrinterBillIndex;
}

QString NotWholeNumber(int lang, const QString& zhField, const QString& enField, const QString& text)
{
    return LangText(lang, zhField + QStringLiteral("不是整数：“") + text + QStringLiteral("”"),
                    QLatin1Char('\'') + text + QStringLiteral("' is not a valid whole number for ") +
                        enField);
}

// Takes the settings page into s; the reason, in the interface language, when a
// field does not convert (s is then partly changed: the caller drops it).
QString TakeSettingsPage(const SettingsView& view, AppSettings& s)
{
    // Refusal messages use the language already in effect, since the page does not set it.
    const int lang = s.LangCodePage;
    s.open_app_id = view.edtApp_id;
    s.open_app_key = view.edtApp_Key;
    s.open_app_root = view.edtApp_Root;
    s.MoneyUnit = view.edtsMoneyUnit;

    // Area and device are read before any other field is assigned, so a bad one leaves the times
    // and printer fields of s unchanged.
    const auto area = ReadWholeNumber(view.edtArea_id);
    if (!area)
        return NotWholeNumber(lang, QStringLiteral("区域ID"), QStringLiteral("the area ID"), view.edtArea_id);
    const auto dev = ReadWholeNumber(view.edtDev_id);
    if (!dev)
        return NotWholeNumber(lang, QStringLiteral("设备ID"), QStringLiteral("the device ID"),
                              view.edtDev_id);
    s.FromTime = view.edtFrom;
    s.ToTime = view.edtTo;
    s.Area_id = *area;
    s.Dev_id = *dev;
    // -1 when the box shows no name; otherwise the position of the name shown.
    s.printerIndex = view.cbbPrinterBillText().isEmpty() ? -1 : view.cbbPrinterBillIndex;
    s.BillPrintName = view.cbbPrinterBillText();
    s.PrintBill = view.chxPrintAppBill ? 1 : 0;
    s.PrintPosBill = view.chxPrintPosBill ? 1 : 0;
    s.PrintGoods = view.chxPrintGoods ? 1 : 0;
    s.PrintGoodsNo = view.edtGoodsCode;
    // An empty edit gives 0; anything but digits is refused.
    const auto printDev = view.edtPrintDev.isEmpty()
                              ? std::optional<qint64>(0)
                              : ReadWholeNumber(view.edtPrintDev, WholeNumberForm::Digits);
    if (!printDev)
        return NotWholeNumber(lang, QStringLiteral("打印设备号"), QStringLiteral("the print device number"),
                              view.edtPrintDev);
    s.PrintDevID = *printDev;
    if (!s.FromTime.isValid() || !s.ToTime.isValid())
        return LangText(lang, QStringLiteral("时间无效"),
                        QStringLiteral("The active window's time is not valid"));
    // The page's routes are checked here and copied only if they pass.
    if (const QString why = CheckSlipRoutes(view.slipPrinters, lang); !why.isEmpty())
        return why;
    s.SlipPrinters = view.slipPrinters;
    // Normalizes before the caller writes s, so a root without '/' is saved with it.
    RunChecks(s);
    return QString();
}

} // namespace

// An unreadable file is logged and loaded as empty, so every key takes its default. A missing file
// gives the defaults without a log line.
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
    for (const SettingKey& k : Keys)
        ReadKey(doc, k, settings, log);
    // Checks run before the page is filled, so the page shows the normalized values.
    RunChecks(settings);
    // Slip routes are read apart from the key table, from their own section.
    settings.SlipPrinters = ReadSlipRoutes(doc);
    ShowOnSettingsPage(settings, view);
}

SettingsSaveResult SaveSettings(const QString& iniPath, AppSettings& settings, const SettingsView& view,
                                RunLog& log)
{
    // Every refusal is logged at level 2 and returned with its reason.
    auto refuse = [&](const QString& reason) {
        log.WriteLog(2, QStringLiteral("SaveSettings ") + reason, true);
        return SettingsSaveResult{false, reason};
    };
    // Convert everything first: a field that does not convert leaves the file
    // and the values in memory as they were.
    AppSettings s = settings;
    if (const QString reason = TakeSettingsPage(view, s); !reason.isEmpty())
        return refuse(reason);
    // Messages use the language the settings had before this save.
    const QString error = rewriteFile(iniPath, settings.LangCodePage, [&s](IniDocument& doc) {
        WriteKeys(doc, s, Save::SettingsPage);
        WriteSlipRoutes(doc, s.SlipPrinters);
    });
    if (!error.isEmpty())
        return refuse(error);
    // Committed only after the file was written, so a failed write leaves memory as it was.
    settings = s;
    return {true, QString()};
}

// The save button's handler: on success the newly filled account fields are locked too.
SettingsSaveResult btnSaveConfigClick(const QString& iniPath, AppSettings& settings, SettingsView& view,
                                      RunLog& log)
{
    SettingsSaveResult r = SaveSettings(iniPath, settings, view, log);
    if (r.saved)
        view.lockFilledAccountEdits();
    return r;
}

// Writes only the three keys marked SettingsPageAndExit, onto the file as read now, so edits made
// by hand meanwhile are kept. It writes no slip routes and logs nothing.
SettingsSaveResult SaveSettingsAtExit(const QString& iniPath, const AppSettings& settings)
{
    const QString error = rewriteFile(iniPath, settings.LangCodePage, [&settings](IniDocument& doc) {
        WriteKeys(doc, settings, Save::Exit);
    });
    return {error.isEmpty(), error};
}

} // namespace kova
