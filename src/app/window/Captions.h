#pragma once
// The window's captions in both forms (simplified Chinese, English), chosen with
// LangText for the interface language, and the fonts that go with each language.
// Plain data and functions: the window applies them (TfrmCtrlMain::ApplyLanguage).

#include "orders/OrderTable.h"

#include <QString>
#include <QStringList>

#include <span>

namespace kova {

// One caption: the control's object name and its two forms (UTF-8).
struct CaptionPair
{
    const char* objectName;
    const char* chinese;
    const char* english;
};

// Captions of the window's controls, in the order ApplyLanguage sets them: the two
// tabs, the title panel, the run-log heading and the debug switches first, then the
// buttons, labels and check boxes, the tray menu entries "N3" and "N4", and the
// window title "frmCtrlMain" (without the version, see WindowTitle).
std::span<const CaptionPair> WindowCaptions();

// Labels of this program's own layout that the caption table above does not list
// (the active window, the slip codes, the device of this cash register, the print
// state column, the preview); they follow the language as the others do.
std::span<const CaptionPair> LayoutCaptions();

// The caption of a pair for a language.
QString CaptionText(int langCodePage, const CaptionPair& pair);
// The caption of a control by object name ("" when neither table lists it).
QString CaptionFor(int langCodePage, const char* objectName);

// The window title: the title caption, " ----", "  Version=" and the version.
QString WindowTitle(int langCodePage);

// The three items of the source box (all, mini-program, cash register) and of the
// order-type box (all, food, membership).
QStringList OrderFromItems(int langCodePage);
QStringList OrderTypeItems(int langCodePage);
// The key list of the dining-type column: "for_here" and "take_out" are shown as
// these two texts.
QStringList DiningTypeItems(int langCodePage);

// Grid titles by grid column (0..15, OrderGridColumns order).
QString GridTitle(int langCodePage, int gridColumn);
// Display label of an order table field ("" for a field without one).
QString FieldLabel(int langCodePage, int orderColumn);

// The heading line of the order detail memo; its spacing is part of the text.
QString DetailHeading(int langCodePage);

// What the print-state column says of an order ("" when it was not handed over).
QString PrintStateText(int langCodePage, OrderPrintState state);

// The line above the detail memo's lines that names the order they belong to (its id,
// and its order code when it has one).
QString DetailOrderHeading(int langCodePage, qint64 orderId, const QString& orderCode);
// What follows a printer's name in a printer box when no printer of that name is installed.
QString NotInstalledMark(int langCodePage);
// The preview's label, naming the order the receipt shown is of (0: none yet).
QString PreviewCaption(int langCodePage, qint64 orderId);

// The font families for a language: a Simplified Chinese font for 936 (the window's
// "宋体"), a Traditional Chinese one for 950 ("细明体"), a sans font for 437
// ("Tahoma"), each followed by fallbacks so that Chinese data stays readable in
// English. Empty for 0 and any other value: the fonts stay as they are.
QStringList LanguageFontFamilies(int langCodePage);
// The window's designed font (the Simplified Chinese one), used until a language is chosen.
QStringList DesignedFontFamilies();

} // namespace kova
