#pragma once
// A read-only item model over a copy of the order table, for the order grid.
//
// Threads: the engine owns the live table on its own thread and never shares it. After
// every change it emits a copy (Engine::ordersChanged(OrderTable); rows are implicitly
// shared, so the copy is cheap). The window keeps its own OrderTableModel on the GUI
// thread and calls setTable() with each copy it receives; nothing is read across
// threads.
//
// Columns: the 39 table columns in table order, then one column with the print state
// of the order (OrderPrintStateColumn). Display texts follow the table's display rules
// (pay time as local date-time text; numbers in decimal; empty cells empty); EditRole
// gives the stored value (null QVariant for an empty cell). Header texts default to
// the column names; the window sets its captions with setHeaderData().

#include "orders/OrderTable.h"

#include <QAbstractTableModel>
#include <QHash>

namespace kova {

inline constexpr int OrderPrintStateColumn = OrderCol::Count;

// The grid's sixteen columns, in grid order.
struct OrderGridColumn
{
    int column;     // OrderCol position
    int width;      // pixels; 0 for the grid's default width
    Qt::Alignment alignment;
    enum Footer { NoFooter, CountFooter, SumFooter } footer;
};
extern const std::array<OrderGridColumn, 16> OrderGridColumns;

class OrderTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit OrderTableModel(QObject* parent = nullptr);

    void setTable(const OrderTable& table);
    const OrderTable& table() const { return m_table; }
    OrderFooter footer() const { return m_footer; }

    // Display text of a footer cell for a column ("" for columns without a footer).
    QString footerText(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Display text of one cell, as the grid shows it.
    static QString displayText(const OrderRow& row, int column);

signals:
    void footerChanged(const kova::OrderFooter& footer);

private:
    OrderTable m_table;
    OrderFooter m_footer;
    QHash<int, QString> m_headers;
};

} // namespace kova
