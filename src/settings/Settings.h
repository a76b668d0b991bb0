#pragma once
// The settings file DavarOzav.ini: a plain INI file that dealers edit by hand.
// LoadSettings fills AppSettings and the settings page; SaveSettings takes the
// page back and rewrites the file, keeping every line it does not own.

#include "settings/AppSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <optional>

namespace kova {

class RunLog;

// The edits of the settings page whose read-only state a double-click toggles.
enum class SettingsEdit
{
    App_id,
    App_Key,
    App_Root,
    Area_id,
    Dev_id,
    sMoneyUnit
};

// The settings page's controls as the user sees them. The window binds its
// widgets to this; no widget type appears here.
struct SettingsView
{
    QString edtApp_id;
    QString edtApp_Key;
    QString edtApp_Root;
    QString edtArea_id;
    QString edtDev_id;
    QString edtsMoneyUnit;
    bool chxPrintGoods = false;
    bool chxPrintAppBill = false;
    bool chxPrintPosBill = false;
    QString edtGoodsCode = QStringLiteral("30"); // design-time texts; loading replaces them
    QString edtPrintDev = QStringLiteral("30");
    // The printers' names: the installed ones, filled when the window is made and again
    // whenever the settings page is shown, and the configured one at the end when it is
    // not installed (cbbPrinterBillMissing: its index). -1: no selection, which is the
    // system's default printer (saved as an empty name).
    QStringList cbbPrinterBillItems;
    int cbbPrinterBillIndex = -1;
    int cbbPrinterBillMissing = -1;
    QTime edtFrom = QTime(0, 0);
    QTime edtTo = QTime(0, 0);
    // The slip printers' table: one route per row, as the rows stand.
    QList<SlipRoute> slipPrinters;
    std::array<bool, 6> readOnly{}; // by SettingsEdit

    bool isReadOnly(SettingsEdit e) const { return readOnly[static_cast<size_t>(e)]; }
    void setReadOnly(SettingsEdit e, bool on) { readOnly[static_cast<size_t>(e)] = on; }
    // The name of the selected printer, or empty (the system's default printer).
    QString cbbPrinterBillText() const;
    // Fills the printer box with the installed printers and selects `chosen` (without
    // regard to case, as print queues match); a name that is not installed is added at
    // the end and marked missing, so that it is shown and saved as it stands.
    void setPrinterList(QStringList installed, const QString& chosen);
    // Locks each of the application id, key and API root edits that holds a value
    // (after loading and after a successful save); never unlocks one.
    void lockFilledAccountEdits();
    // The double-click on an account, area, device or currency edit: toggles its lock.
    void edtApp_RootDblClick(SettingsEdit e) { setReadOnly(e, !isReadOnly(e)); }
};

// Reads the file (missing file or key: the default; "0x" hexadecimal; a value
// that is not a number: the default; a file that is not UTF-8 is read as GBK)
// into settings and view. Never throws: an invalid "FromTime"/"ToTime" gives its
// default and a level-2 run-log line naming the key and the value.
void LoadSettings(const QString& iniPath, AppSettings& settings, SettingsView& view, RunLog& log);

struct SettingsSaveResult
{
    bool saved = false;
    QString reason; // for the user when not saved, in the interface language
};

// Takes the page back into settings and writes the file atomically (mode 0600,
// UTF-8, unknown sections and keys kept in place). All or nothing: when a field
// does not convert or the file cannot be written, nothing is written, settings
// stay as they were, the reason is returned and logged at level 2.
SettingsSaveResult SaveSettings(const QString& iniPath, AppSettings& settings, const SettingsView& view,
                                RunLog& log);

// The save button: SaveSettings, then lock the filled account edits when it saved.
SettingsSaveResult btnSaveConfigClick(const QString& iniPath, AppSettings& settings, SettingsView& view,
                                      RunLog& log);

// At exit: writes "Lang", "BatchNum" and "RoamTimer" again (same atomic save).
SettingsSaveResult SaveSettingsAtExit(const QString& iniPath, const AppSettings& settings);

// The INI text of the settings file, line by line, so that a save changes only
// the lines of the keys it writes. Sections and keys match without regard to
// case; the first of duplicates wins; values are trimmed of blanks.
class IniDocument;
// The [SlipPrinters] section: CODE=PRINTER[;fallback=PRINTER][;after=SECONDS].
QList<SlipRoute> ReadSlipRoutes(const IniDocument& doc);
// Why these routes cannot be saved, in the interface language (empty: they can): a
// code that is not digits or is given twice, a route without a printer, a name that
// the section's form cannot hold, a fallback that is the printer itself.
QString CheckSlipRoutes(const QList<SlipRoute>& routes, int langCodePage);
// Writes the routes as the whole [SlipPrinters] section (routes gone from the list
// leave the file); the section's comment lines stay.
void WriteSlipRoutes(IniDocument& doc, const QList<SlipRoute>& routes);

class IniDocument
{
public:
    // UTF-8 (a BOM is dropped), or GBK when the bytes are not valid UTF-8.
    static IniDocument fromBytes(const QByteArray& bytes);

    std::optional<QString> value(const QString& section, const QString& key) const;
    // The keys and values of a section, in file order (the first of duplicates).
    QList<std::pair<QString, QString>> entries(const QString& section) const;
    // Replaces the key's line in place, or adds it after the section's last
    // line, or adds the section at the end. Line breaks in the value become blanks.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Removes the key lines of a section (its comment and blank lines stay).
    void clearSection(const QString& section);
    // UTF-8, with the line ending the file had (LF for a new file).
    QByteArray toBytes() const;

private:
    QStringList m_lines;
    QString m_eol = QStringLiteral("\n");
};

} // namespace kova
