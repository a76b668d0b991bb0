/*
 * Keeps the slip printer routes as rows of a table, one per route: a code item, a printer box, a
 * fallback box, a seconds spin box and a read-only state item. setRoutes builds the rows through
 * insertRow, and routes() reads them back from the same cells, so each column's widget must be the
 * type the reader casts it to. The printer list (m_printers) and the last told states (m_states)
 * are kept so that the boxes can be refilled and the state column redrawn whenever either changes,
 * a printer choice changes or the language changes.
 */
#include "app/window/SlipPrinterTable.h"

#include "app/window/Controls.h"
#include "i18n/ParseText.h"
#include "settings/Settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kova {

using namespace controls;

namespace {
// The longest delay the table offers: a day.
constexpr int MaxAfterSeconds = 24 * 60 * 60;
// Listed in Column order: caption i heads column i, so a new column needs its name at the same
// place here.
const char* const ColumnCaptions[] = {"colSlipCode", "colSlipPrinter", "colSlipFallback", "colSlipAfter",
                                      "colSlipState"};
} // namespace

// setLanguage runs last because it writes the buttons' texts and refills the table, so both must
// already exist.
SlipPrinterTable::SlipPrinterTable(QWidget* parent) : QGroupBox(designed("grpSlipPrinters"), parent)
{
    setObjectName(QStringLiteral("grpSlipPrinters"));
    auto* lay = new QVBoxLayout(this);
    tblSlipPrinters = named(new QTableWidget(0, ColumnCount), "tblSlipPrinters");
    tblSlipPrinters->verticalHeader()->setVisible(false);
    tblSlipPrinters->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblSlipPrinters->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView* header = tblSlipPrinters->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The columns that show printer names or condition text take the spare width; the code and
    // delay columns fit their contents.
    header->setSectionResizeMode(PrinterColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FallbackColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(StateColumn, QHeaderView::Stretch);
    lay->addWidget(tblSlipPrinters, 1);
    btnAddSlipPrinter = button("btnAddSlipPrinter");
    btnRemoveSlipPrinter = button("btnRemoveSlipPrinter");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddSlipPrinter);
    buttons->addWidget(btnRemoveSlipPrinter);
    buttons->addStretch(1);
    lay->addLayout(buttons);
    connect(btnAddSlipPrinter, &QPushButton::clicked, this, &SlipPrinterTable::addRow);
    connect(btnRemoveSlipPrinter, &QPushButton::clicked, this, &SlipPrinterTable::removeSelectedRow);
    setLanguage(LangGB);
}

// Rows come back in table order. A row without a code item keeps SlipRoute's default code, and
// codes are trimmed, so " 3 " reads as "3". A box showing nothing or "none" gives an empty printer
// name.
QList<SlipRoute> SlipPrinterTable::routes() const
{
    QList<SlipRoute> out;
    for (int row = 0; row < tblSlipPrinters->rowCount(); ++row) {
        SlipRoute r;
        if (const QTableWidgetItem* code = tblSlipPrinters->item(row, CodeColumn))
            r.code = code->text().trimmed();
        r.printer = chosenPrinter(row, PrinterColumn);
        r.fallback = chosenPrinter(row, FallbackColumn);
        if (const auto* after = qobject_cast<QSpinBox*>(tblSlipPrinters->cellWidget(row, AfterColumn)))
            r.afterSeconds = after->value();
        out << r;
    }
    return out;
}

void SlipPrinterTable::setRoutes(const QList<SlipRoute>& routes)
{
    tblSlipPrinters->setRowCount(0);
    for (const SlipRoute& r : routes)
        insertRow(tblSlipPrinters->rowCount(), r);
    // The states are drawn once, after all rows exist; insertRow only connects the signal.
    showStates();
}

// The state item is not editable, so only showStates writes it. Only the main printer box is
// connected: the state column shows the main printer's condition, never the fallback's.
void SlipPrinterTable::insertRow(int row, const SlipRoute& route)
{
    tblSlipPrinters->insertRow(row);
    tblSlipPrinters->setItem(row, CodeColumn, new QTableWidgetItem(route.code));
    auto* printer = new QComboBox;
    fillPrinterBox(printer, route.printer, false);
    tblSlipPrinters->setCellWidget(row, PrinterColumn, printer);
    auto* fallback = new QComboBox;
    fillPrinterBox(fallback, route.fallback, true);
    tblSlipPrinters->setCellWidget(row, FallbackColumn, fallback);
    auto* after = new QSpinBox;
    // The delay runs from 0 to a day (86400 seconds); a stored value outside that range is clamped
    // by setValue.
    after->setRange(0, MaxAfterSeconds);
    after->setValue(route.afterSeconds);
    tblSlipPrinters->setCellWidget(row, AfterColumn, after);
    auto* state = new QTableWidgetItem;
    state->setFlags(state->flags() & ~Qt::ItemIsEditable);
    tblSlipPrinters->setItem(row, StateColumn, state);
    // A printer chosen anew shows its own condition.
    connect(printer, &QComboBox::currentIndexChanged, this, &SlipPrinterTable::showStates);
}

// The items of the printer list, with the chosen name marked when it is not installed
// (as the receipt printer's box); an optional box starts with "none" (an empty name).
void SlipPrinterTable::fillPrinterBox(QComboBox* box, const QString& chosen, bool optional) const
{
    // Borrows SettingsView's printer list logic, so the items, the missing index and the chosen
    // index match the receipt printer's box. Each item's data holds the bare name, so
    // chosenPrinter reads the name without the mark. An optional box's "none" item shifts every
    // printer down by one: a chosen view index of 2 selects item 3. With no match, an optional box
    // shows "none" and a plain box shows nothing (-1).
    SettingsView v;
    v.setPrinterList(m_printers, chosen);
    // The box's signals are blocked so that clearing and refilling it does not fire
    // currentIndexChanged and redraw the states halfway.
    const QSignalBlocker b(box);
    box->clear();
    if (optional)
        box->addItem(LangText(m_lang, QStringLiteral("（无）"), QStringLiteral("(none)")), QString());
    for (int i = 0; i < v.cbbPrinterBillItems.size(); ++i) {
        const QString& name = v.cbbPrinterBillItems.at(i);
        box->addItem(i == v.cbbPrinterBillMissing ? name + NotInstalledMark(m_lang) : name, name);
    }
    box->setCurrentIndex(v.cbbPrinterBillIndex < 0 ? (optional ? 0 : -1)
                                                   : v.cbbPrinterBillIndex + (optional ? 1 : 0));
}

QString SlipPrinterTable::chosenPrinter(int row, int column) const
{
    const auto* box = qobject_cast<QComboBox*>(tblSlipPrinters->cellWidget(row, column));
    // Empty for a missing widget, a box with no selection, or the "none" item, whose data is an
    // empty string.
    return box && box->currentIndex() >= 0 ? box->currentData().toString() : QString();
}

void SlipPrinterTable::setPrinterList(const QStringList& printers)
{
    m_printers = printers;
    // Each box is refilled with its own current name, so the choices survive a new list.
    for (int row = 0; row < tblSlipPrinters->rowCount(); ++row) {
        for (int column : {PrinterColumn, FallbackColumn}) {
            auto* box = qobject_cast<QComboBox*>(tblSlipPrinters->cellWidget(row, column));
            fillPrinterBox(box, chosenPrinter(row, column), column == FallbackColumn);
        }
    }
    showStates();
}

void SlipPrinterTable::setPrinterStates(const PrinterStates& states)
{
    m_states = states;
    showStates();
}

void SlipPrinterTable::showStates()
{
    for (int row = 0; row < tblSlipPrinters->rowCount(); ++row) {
        // An empty main printer name matches a state told with an empty name, which is the
        // system's default printer. An unknown name blanks both the cell and its tooltip.
        const std::optional<PrinterStatus> status = m_states.find(chosenPrinter(row, PrinterColumn));
        QTableWidgetItem* item = tblSlipPrinters->item(row, StateColumn);
        item->setText(status ? PrinterConditionText(m_lang, status->condition) : QString());
        item->setToolTip(status ? status->reasons : QString());
    }
}

void SlipPrinterTable::setLanguage(int langCodePage)
{
    m_lang = langCodePage;
    QStringList titles;
    for (const char* name : ColumnCaptions)
        titles << CaptionFor(m_lang, name);
    tblSlipPrinters->setHorizontalHeaderLabels(titles);
    setTitle(CaptionFor(m_lang, "grpSlipPrinters"));
    btnAddSlipPrinter->setText(CaptionFor(m_lang, "btnAddSlipPrinter"));
    btnRemoveSlipPrinter->setText(CaptionFor(m_lang, "btnRemoveSlipPrinter"));
    setPrinterList(m_printers); // the marks of missing printers in this language
}

void SlipPrinterTable::addRow()
{
    // The new code is one past the highest code that reads as a whole number, and at least 1:
    // codes "1", "4" and "x" give 5, because a code that does not read counts as 0.
    int next = 1;
    for (const SlipRoute& r : routes())
        next = std::max(next, int(ReadWholeNumber(r.code, WholeNumberForm::Digits, 0, 9998).value_or(0)) + 1);
    SlipRoute route;
    route.code = QString::number(next);
    // The first listed printer, or an empty name when the list is empty.
    route.printer = m_printers.value(0);
    const int row = tblSlipPrinters->rowCount();
    insertRow(row, route);
    // insertRow does not fill the state cell, so the new row's state is drawn here.
    showStates();
    tblSlipPrinters->setCurrentCell(row, CodeColumn);
}

void SlipPrinterTable::removeSelectedRow()
{
    // With no current row (-1), nothing is removed.
    const int row = tblSlipPrinters->currentRow();
    if (row >= 0)
        tblSlipPrinters->removeRow(row);
}

} // namespace kova
