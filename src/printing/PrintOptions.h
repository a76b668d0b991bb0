#pragma once
// What printing reads of the settings and of the window's check boxes, handed in
// by the caller for every call (printing keeps no copy of the settings).

#include "i18n/Lang.h"

#include <QString>

namespace kova {

struct PrintOptions
{
    // Receipts: mini-program orders (source 6) and this cash register's orders
    // (source 1 whose device number is PrintDevID; PrintDevID 0: every cash
    // register's), as the check boxes stand.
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
    int LangCodePage = 0;
    TraditionalRegion traditionalRegion = TraditionalRegion::Taiwan; // forms printed in Big5 mode
    // The program's folder: logo.bmp / logo.jpg, and the PDF printer's archive.
    QString programDir;
};

} // namespace kova
