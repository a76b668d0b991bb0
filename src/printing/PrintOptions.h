#pragma once
// What printing reads of the settings and of the window's check boxes, handed in
// by the caller for every call (printing keeps no copy of the settings).

#include <QString>

namespace kova {

struct PrintOptions
{
    // Receipts: mini-program orders (source 6) and this cash register's orders
    // (source 1 whose device number is PrintDevID), as the check boxes stand.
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
    // The program's folder: logo.bmp / logo.jpg, and the PDF printer's archive.
    QString programDir;
};

} // namespace kova
