// The settings file reader: any bytes load without throwing, and what was loaded,
// saved and loaded again is the same settings (a save must not change a value it
// did not mean to change). The INI document keeps a value set through it.

#include "FuzzSupport.h"

#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    KOVA_FUZZ_CHECK(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("DavarOzav.ini"));
    const QByteArray bytes = fuzz::Bytes(data, size);
    {
        QFile file(path);
        KOVA_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        KOVA_FUZZ_CHECK(file.write(bytes) == bytes.size());
    }

    AppSettings settings;
    SettingsView view;
    LoadSettings(path, settings, view, fuzz::Log());

    // A value cannot hold a line break: a lone CR inside a line is saved as a blank.
    bool loneCr = false;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        loneCr = loneCr || (bytes.at(i) == '\r' && (i + 1 == bytes.size() || bytes.at(i + 1) != '\n'));
    const SettingsSaveResult saved = SaveSettings(path, settings, view, fuzz::Log());
    if (saved.saved && !loneCr) {
        AppSettings again;
        SettingsView againView;
        LoadSettings(path, again, againView, fuzz::Log());
        KOVA_FUZZ_CHECK(again == settings);
    }

    IniDocument doc = IniDocument::fromBytes(bytes);
    const QString value = QStringLiteral("a=b [c] ;d");
    doc.setValue(QStringLiteral("Fuzz"), QStringLiteral("Key"), value);
    const IniDocument reread = IniDocument::fromBytes(doc.toBytes());
    KOVA_FUZZ_CHECK(reread.value(QStringLiteral("Fuzz"), QStringLiteral("Key")) == value);
    return 0;
}
