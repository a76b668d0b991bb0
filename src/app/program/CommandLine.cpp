/*
 * Builds the answers to the two command-line options and decides which one, if any, applies.
 * CommandLineAnswer scans the arguments and hands back the version line or the help text for the
 * first option it recognises. VersionText and HelpText only build strings from constants and the
 * given AppPaths, so answering opens no file, takes no lock and makes no window.
 */
#include "app/program/CommandLine.h"

#include "app/engine/Version.h"

namespace kova {

QString VersionText()
{
    // The executable's name, one space, the version, then a newline, so the caller can write the
    // result to stdout unchanged.
    return QLatin1String(AppExeName) + QLatin1Char(' ') + QLatin1String(AppVersion) + QLatin1Char('\n');
}

QString HelpText(const AppPaths& paths)
{
    // The mode follows paths.installed alone, and both wordings name the marker file, so the
    // reader sees which file decides between installed and portable.
    const QString mode = paths.installed
                             ? QStringLiteral("installed (the marker %1 is beside the executable)")
                                   .arg(QLatin1String(InstalledMarkerName))
                             : QStringLiteral("portable (no %1 beside the executable)")
                                   .arg(QLatin1String(InstalledMarkerName));
    QString t;
    t += QStringLiteral("Usage: %1 [--help | --version]\n\n").arg(QLatin1String(AppExeName));
    t += QStringLiteral(
        "The order-print monitor: fetches the shop's paid orders from the cloud service and\n"
        "prints a receipt and kitchen slips for each, once. Its configuration is the settings\n"
        "file alone.\n\n"
        "  --help      this text, then exit\n"
        "  --version   the version, then exit\n\n");
    // Every location below comes from the AppPaths given, so the help shows the real files of this
    // executable in its current mode rather than generic places.
    t += QStringLiteral("Files of this executable, mode %1:\n").arg(mode);
    t += QStringLiteral("  program folder   %1\n").arg(paths.programDir);
    t += QStringLiteral("  settings         %1 (mode 0600)\n").arg(paths.settingsFile());
    t += QStringLiteral("  run log          %1\n").arg(paths.runLogFile());
    // Only stateDir is filled in; "yyyymmdd" is printed as it stands, as the pattern of the day
    // files' names.
    t += QStringLiteral("  printed orders   %1/log/yyyymmdd.log\n").arg(paths.stateDir);
    t += QStringLiteral("  PDF receipts     %1/receipts/yyyymmdd/\n").arg(paths.stateDir);
    t += QStringLiteral("  shop's files     %1/header.txt, logo.bmp or logo.jpg, NewOrder.wav\n")
             .arg(paths.stateDir);
    t += QStringLiteral("\nPortable: every file is in the program folder and the program updates itself.\n"
                        "Installed: the settings are in $XDG_CONFIG_HOME/%1 (~/.config/%1), every other\n"
                        "file in $XDG_STATE_HOME/%1 (~/.local/state/%1); updates come from the package\n"
                        "manager.\n\n")
             .arg(QLatin1String(XdgFolderName));
    // The two-argument arg() fills %1 and %2 in a single pass, so the executable's name and the
    // settings file's name land in their own places throughout the block.
    t += QStringLiteral(
             "Environment:\n"
             "  DISPLAY, WAYLAND_DISPLAY  the desktop; without both (and QT_QPA_PLATFORM) the\n"
             "                            window runs offscreen and the program works all the same\n"
             "  QT_QPA_PLATFORM           Qt's platform (offscreen: no window shown)\n"
             "  XDG_CONFIG_HOME           installed: the base of the settings folder\n"
             "  XDG_STATE_HOME            installed: the base of the log, day file and receipt folder\n"
             "  XDG_RUNTIME_DIR           the instance lock (%1.lock); a second start ends the first\n"
             "  LANG, LC_ALL              the language when the settings leave it to the system\n\n"
             "Settings that matter first ([section] key in %2):\n"
             "  [KovaCloud] open_app_root, open_app_id, open_app_key, Shop_id   the cloud service\n"
             "  [Config] BillPrintName   the receipt printer (\"Receipt PDF\": PDF files)\n"
             "  [Language] Lang          936 simplified Chinese, 950 traditional, 437 English\n")
             .arg(QLatin1String(AppExeName), QLatin1String(SettingsFileName));
    return t;
}

std::optional<QString> CommandLineAnswer(const QStringList& arguments, const AppPaths& paths)
{
    // Index 0 is argv[0] and is skipped. The first recognised argument wins: "--help --version"
    // gives the help, "--version -h" the version, and unknown arguments are passed over without
    // ending the search.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--version"))
            return VersionText();
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return HelpText(paths);
    }
    // No option was found, so the program goes on to run and the arguments stay with Qt.
    return std::nullopt;
}

} // namespace kova
