#pragma once
// What printing reads of the settings and of the window's check boxes, handed in
// by the caller for every call (printing keeps no copy of the settings).

#include "i18n/Lang.h"

#include <QString>
#include <QStringList>

namespace kova {

// Where an order comes from, as the service numbers it (the order's from_id).
inline constexpr int FromIdCashRegister = 1;
inline constexpr int FromIdMiniProgram = 6;

struct PrintOptions
{
    // Receipts: mini-program orders (FromIdMiniProgram) and this cash register's
    // orders (FromIdCashRegister whose device number is PrintDevID; PrintDevID 0:
    // every cash register's), as the check boxes stand.
    bool PrintBill = false;
    bool PrintPosBill = false;
    qint64 PrintDevID = 0;
    // Kitchen slips: on when 1; the category codes, two characters each.
    int PrintGoods = 0;
    QString PrintGoodsNo;
    // The receipt printer: -1 is the system's default printer; otherwise the
    // printer named printerName (the printer list's item at printerIndex).
    int printerIndex = -1;
    QString printerName;
    QString MoneyUnit;
    // The roll's width in millimetres: 80 (72 mm printable) or 58 (48 mm printable).
    int PaperWidth = 80;
    int LangCodePage = 0;
    TraditionalRegion traditionalRegion = TraditionalRegion::Taiwan; // forms printed in Big5 mode
    // The program's folder: logo.bmp / logo.jpg, and the PDF printer's archive.
    QString programDir;
};

// The jobs a document gets (PrintService::PlanJobs).
struct JobPlan
{
    bool receipt = false;
    QStringList slipCodes;
    bool any() const { return receipt || !slipCodes.isEmpty(); }
};

} // namespace kova
