#pragma once
// The slip printers on the settings page "grpSlipPrinters": one row per goods category
// routed to a printer of its own (the [SlipPrinters] section): its code, its printer
// and optional fallback chosen from the printer list as the receipt printer is (a
// printer that is not installed keeps its name, marked), the delay before the
// fallback takes over, and the printer's condition as the engine last told it ("" while
// not told). Rows are added and removed with the two buttons below the table.

#include "app/window/StatusTexts.h"
#include "settings/AppSettings.h"

#include <QGroupBox>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace kova {

class SlipPrinterTable : public QGroupBox
{
    Q_OBJECT
public:
    enum Column
    {
        CodeColumn,
        PrinterColumn,
        FallbackColumn,
        AfterColumn,
        StateColumn,
        ColumnCount
    };

    explicit SlipPrinterTable(QWidget* parent = nullptr);

    QList<SlipRoute> routes() const;
    void setRoutes(const QList<SlipRoute>& routes);
    // The printers to choose from; the chosen ones stay chosen (marked when missing).
    void setPrinterList(const QStringList& printers);
    void setPrinterStates(const PrinterStates& states);
    void setLanguage(int langCodePage);

    // A new row (the next free code, the first printer), or the selected row removed.
    void addRow();
    void removeSelectedRow();

private:
    void insertRow(int row, const SlipRoute& route);
    void fillPrinterBox(QComboBox* box, const QString& chosen, bool optional) const;
    QString chosenPrinter(int row, int column) const;
    void showStates();

    int m_lang = 0;
    QStringList m_printers;
    PrinterStates m_states;
    QTableWidget* tblSlipPrinters = nullptr;
    QPushButton* btnAddSlipPrinter = nullptr;
    QPushButton* btnRemoveSlipPrinter = nullptr;
};

} // namespace kova
