#pragma once
// The process-wide values read from the settings file (DavarOzav.ini). One value
// of this struct is owned by the engine and handed to whoever needs a part of it.

#include "settings/UpgradeDefaults.h"

#include <QList>
#include <QString>
#include <QTime>

namespace kova {

// Where the bundled simulator of the cloud service listens by default.
inline constexpr const char* DefaultApiRoot = "http://127.0.0.1:17800/";
inline constexpr const char* PlaceholderAppKey = "!UNSET!ASK!YOUR!DEALER!FOR!ONE!!";

// Where the kitchen slips of one goods category go: [SlipPrinters] CODE=PRINTER,
// optionally ";fallback=PRINTER;after=SECONDS": when the printer has been away for
// longer than that, its slips go to the fallback, marked with the printer they were
// meant for.
struct SlipRoute
{
    QString code;
    QString printer;
    QString fallback;
    int afterSeconds = 120;

    bool operator==(const SlipRoute&) const = default;
};

struct AppSettings
{
    // [Language]
    int LangCodePage = 0; // 936, 950, 437, or 0 for the system's language
    // Traditional forms printed in Big5 mode: "TW" Taiwan's, "HK" Hong Kong's; empty
    // (or anything else): the system's locale decides (TraditionalRegionFor).
    QString TraditionalForm;
    // [main]
    int BatchNum = 30;
    int RoamTimer = 2;
    // [KovaCloud]
    QString open_app_id = QStringLiteral("10000");
    QString open_app_key = QLatin1String(PlaceholderAppKey);
    QString open_app_root = QLatin1String(DefaultApiRoot);
    QString MoneyUnit;
    qint64 Shop_id = 0;
    qint64 Area_id = 0; // 0 means all
    qint64 Dev_id = 0;  // 0 means all
    QString Shop_No;
    QString Shop_Name;
    // [Format]
    int PrintGoods = 0;   // 1: kitchen split slips
    int PrintBill = 0;    // 1: receipts of mini-program orders
    int PrintPosBill = 0; // 1: receipts of this cash register's orders
    QString PrintGoodsNo; // goods category codes that get split slips
    QTime FromTime = QTime(9, 0, 0);
    QTime ToTime = QTime(3, 30, 0);
    qint64 PrintDevID = 0;
    int PaperWidth = 80; // the receipt printer's roll: 80 mm, or 58 mm
    // [Config]
    QString BillPrintName;
    // [SlipPrinters] in file order; a category without one prints on the receipt printer.
    QList<SlipRoute> SlipPrinters;
    // [Upgrade]: where the check-version button finds the upgrade information file,
    // and the maker's public key that must have signed it (Base64).
    QString UpgradeInfoAddress = QLatin1String(DefaultUpgradeInfoAddress);
    QString UpgradePublicKey = QLatin1String(DefaultUpgradePublicKey);
    // The chosen receipt printer's position in the printer list; -1 when the
    // configured name is not an installed printer.
    int printerIndex = -1;
    // [CommandPort] Peers that may send commands to the local command port: addresses
    // and ranges (CIDR), separated by commas or blanks. Loopback, private and
    // link-local networks by default: a cash register in the shop, not the internet.
    QString CommandPortAllowFrom = QStringLiteral(
        "127.0.0.0/8, ::1, 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, fc00::/7, fe80::/10");

    bool operator==(const AppSettings&) const = default;
};

} // namespace kova
