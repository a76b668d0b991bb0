#pragma once
// The order grid DBGridEh1: the sixteen grid columns of the order table, then the
// print state of each order, over the window's own copy of the engine's table.
// Read only, rows 20 pixels high, every second row sky blue, a row indicator, titles
// that wrap, and one footer row (count of orders, sums of three amounts, orders by
// print state) that follows every change of the table.
//
// The print state is read at a glance: its column stands first on screen (it keeps its
// place after the sixteen in the model), each state with a mark of its own colour, so
// printed orders show a discreet mark too; waiting and failed rows are tinted whole.

#include "orders/OrderTableModel.h"

#include <QAbstractProxyModel>
#include <QIcon>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <array>
#include <optional>

class QScrollBar;
class QTimer;

namespace kova {

// Grid column of the print state, after the sixteen columns of OrderGridColumns.
inline constexpr int GridPrintStateColumn = int(OrderGridColumns.size());
inline constexpr int GridColumnCount = GridPrintStateColumn + 1;

// Sky blue of every second row.
inline constexpr QRgb GridAlternateRowColour = qRgb(166, 202, 240);
// Row backgrounds of orders whose receipt is waiting for another try or was given up.
inline constexpr QRgb GridPendingRowColour = qRgb(255, 236, 160);
inline constexpr QRgb GridFailedRowColour = qRgb(244, 170, 170);
// Backgrounds of the print-state cell alone, for the states that need no one's eye.
inline constexpr QRgb GridPrintedCellColour = qRgb(214, 240, 214);
inline constexpr QRgb GridAtPrinterCellColour = qRgb(226, 216, 250);
// The colour of each state's mark, indexed by OrderPrintState (None has no mark).
inline constexpr std::array<QRgb, OrderPrintStateCount> GridPrintStateMarkColours = {
    0, qRgb(40, 150, 60), qRgb(225, 140, 0), qRgb(200, 30, 30), qRgb(70, 90, 210)};
// The order the footer counts the states in.
inline constexpr std::array<OrderPrintState, 4> GridCountedStates = {
    OrderPrintState::Printed, OrderPrintState::AtPrinter, OrderPrintState::Pending, OrderPrintState::Failed};

class OrderGridModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit OrderGridModel(QObject* parent = nullptr);

    // The table model this grid shows (owned by the caller, on the same thread).
    void setSourceModel(QAbstractItemModel* source) override;
    OrderTableModel* orderModel() const;

    // Titles of the 17 grid columns, the two texts of the dining-type key list and
    // the texts of the print states, as the language gives them.
    void setTitles(const QStringList& titles);
    void setDiningTypeItems(const QStringList& items);
    void setPrintStateTexts(const QStringList& textsByState); // indexed by OrderPrintState

    // The row the indicator marks (-1: none).
    void setIndicatorRow(int row);

    // Footer text of a grid column ("" for columns without a footer). The print-state
    // column's footer counts the orders of each state, in GridCountedStates order.
    QString footerText(int gridColumn) const;
    // The mark drawn beside an order's print state (null for None).
    QIcon printStateMark(OrderPrintState state) const;
    // The order table column a grid column shows (OrderPrintStateColumn for the last).
    static int sourceColumn(int gridColumn);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void footerChanged();

private:
    QStringList m_titles;
    QStringList m_dining;
    QStringList m_states;
    std::array<QIcon, OrderPrintStateCount> m_marks;
    int m_indicator = -1;
};

class OrderGridFooter;

// The grid view itself (object name DBGridEh1).
class OrderGrid : public QTableView
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 20;

    explicit OrderGrid(QWidget* parent = nullptr);

    OrderGridModel* gridModel() const { return m_grid; }
    OrderTableModel* tableModel() const { return m_table; }

    // Longest a click in progress holds back a new table.
    static constexpr int MaxClickHoldMs = 2000;

    // Shows a new copy of the engine's table. The order the user chose stays chosen,
    // on whatever row it stands now; without one, the current row stays where the
    // engine last put it. Rows do not move under the pointer: the view keeps its
    // anchor row (the chosen order when it is in sight, else the top row) where it was
    // on screen, and while a click is in progress (from a press until a double click
    // could no longer follow its release) a new table waits, so both clicks of a
    // double click land on the same order.
    void setTable(const OrderTable& table);
    void setCurrentOrderRow(int row);
    // The engine's current row: followed unless the user has chosen an order that is
    // still listed (view and print name that order by its id).
    void followEngineRow(int row);
    int currentOrderRow() const;
    // The id of the order on the current row of the copy shown (0: none).
    qint64 currentOrderId() const;
    // Whether a click holds back new tables now.
    bool clickInProgress() const;

signals:
    // The user moved to another order (not sent for setCurrentOrderRow).
    void currentOrderChanged(qint64 orderId);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fitTitleHeight();
    void showTable(const OrderTable& table);
    void showEngineRow(int row);
    void showHeld();
    int rowOfOrder(qint64 orderId) const; // -1: not listed (or 0)
    qint64 orderIdAt(int row) const;      // 0: no such row

    OrderTableModel* m_table;
    OrderGridModel* m_grid;
    int m_row = -1;
    qint64 m_chosenId = 0; // the order the user moved to; 0: none (follow the engine)
    bool m_settingRow = false;
    QTimer* m_clickHold;                   // runs while a click is in progress
    std::optional<OrderTable> m_heldTable; // what came during the click
    std::optional<int> m_heldEngineRow;
};

// The grid with its footer row under it and the horizontal scroll bar under the
// footer, so that the footer cells stay below their columns.
class OrderGridPanel : public QWidget
{
    Q_OBJECT
public:
    explicit OrderGridPanel(QWidget* parent = nullptr);

    OrderGrid* grid() const { return m_grid; }
    QWidget* footer() const;
    // The footer row as shown, one text per grid column.
    QStringList footerTexts() const;

private:
    OrderGrid* m_grid;
    OrderGridFooter* m_footer;
    QScrollBar* m_hbar;
};

} // namespace kova
