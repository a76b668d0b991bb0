/*
 * Presents an OrderTable to Qt views as a flat model with one column per OrderCol and a last
 * print-state column. setTable replaces the whole table with a model reset, but only when the rows
 * differ. It then recomputes the footer and emits footerChanged only on a change, and footerText
 * reads that footer for the four footer columns. data renders display text through displayText,
 * gives the stored typed value for editing and aligns number columns right. Header texts come from
 * setHeaderData overrides first, then from the column names.
 */
#include "orders/OrderTableModel.h"

#include "lookups/JsonValueText.h"

namespace kova {

namespace {
constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment Centre = Qt::AlignHCenter | Qt::AlignVCenter;
} // namespace

// One entry per grid column: the table column shown, a width, an alignment and the footer kind.
// The CountFooter and SumFooter entries are the four columns that footerText answers for.
const std::array<OrderGridColumn, 16> OrderGridColumns = {{
    {OrderCol::pay_back_ok_time, 149, Left, OrderGridColumn::NoFooter},
    {OrderCol::table_number, 58, Centre, OrderGridColumn::NoFooter},
    {OrderCol::number, 57, Centre, OrderGridColumn::NoFooter},
    {OrderCol::dining_type, 75, Centre, OrderGridColumn::NoFooter},
    {OrderCol::meal_code, 71, Centre, OrderGridColumn::NoFooter},
    {OrderCol::order_id, 0, Right, OrderGridColumn::CountFooter},
    {OrderCol::order_code, 96, Left, OrderGridColumn::NoFooter},
    {OrderCol::type_cname, 88, Left, OrderGridColumn::NoFooter},
    {OrderCol::money_amt, 0, Right, OrderGridColumn::SumFooter},
    {OrderCol::fee_amt, 0, Right, OrderGridColumn::SumFooter},
    {OrderCol::from_cname, 81, Left, OrderGridColumn::NoFooter},
    {OrderCol::back_status, 70, Left, OrderGridColumn::NoFooter},
    {OrderCol::coin_amt, 0, Right, OrderGridColumn::SumFooter},
    {OrderCol::card_no, 89, Left, OrderGridColumn::NoFooter},
    {OrderCol::member_cname, 84, Left, OrderGridColumn::NoFooter},
    {OrderCol::member_id, 0, Right, OrderGridColumn::NoFooter},
}};

OrderTableModel::OrderTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void OrderTableModel::setTable(const OrderTable& table)
{
    // Every poll sends the table again; a grid reset for the same rows costs an idle
    // window most of its work.
    if (table.rows() == m_table.rows())
        return;
    beginResetModel();
    m_table = table;
    endResetModel();
    const OrderFooter f = m_table.footer();
    // The footer depends only on the rows, so it is checked only after a real change, and a new
    // sum or state count emits footerChanged once.
    if (f != m_footer) {
        m_footer = f;
        emit footerChanged(m_footer);
    }
}

QString OrderTableModel::footerText(int column) const
{
    // column is an OrderCol index, which is also the model column; every other column has no
    // footer text.
    switch (column) {
    case OrderCol::order_id:
        return QString::number(m_footer.count);
    case OrderCol::money_amt:
        return FloatText(m_footer.money_amt);
    case OrderCol::fee_amt:
        return FloatText(m_footer.fee_amt);
    case OrderCol::coin_amt:
        return FloatText(m_footer.coin_amt);
    default:
        return QString();
    }
}

int OrderTableModel::rowCount(const QModelIndex& parent) const
{
    // The model is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : m_table.rowCount();
}

int OrderTableModel::columnCount(const QModelIndex& parent) const
{
    // One column per OrderCol entry, plus the print-state column at the end.
    return parent.isValid() ? 0 : OrderCol::Count + 1;
}

QString OrderTableModel::displayText(const OrderRow& row, int column)
{
    if (column == OrderPrintStateColumn) {
        switch (row.printState) {
        case OrderPrintState::None:
            return QString();
        case OrderPrintState::Printed:
            return QStringLiteral("printed");
        case OrderPrintState::Pending:
            return QStringLiteral("pending");
        case OrderPrintState::Failed:
            return QStringLiteral("failed");
        case OrderPrintState::AtPrinter:
            return QStringLiteral("at printer");
        }
    }
    const QString text = row.text(column);
    // The pay time is stored as a text of Unix seconds and shown as local date and time.
    if (column == OrderCol::pay_back_ok_time) {
        try {
            return virtabSavepay_back_ok_timeGetText(text);
        } catch (const ConversionError&) {
            return text; // a pay time that is no number is shown as it came
        }
    }
    return text;
}

QVariant OrderTableModel::data(const QModelIndex& index, int role) const
{
    // A column may equal OrderCol::Count (the print-state column) but not go past it.
    if (!index.isValid() || index.row() >= m_table.rowCount() || index.column() > OrderCol::Count)
        return {};
    const OrderRow& row = m_table.row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, index.column());
    case Qt::EditRole:
        // EditRole gives the raw value: the print state as its int, and other columns as the typed
        // cell (null, QString, qint32 or double).
        if (index.column() == OrderPrintStateColumn)
            return int(row.printState);
        return row.cell(index.column());
    case Qt::TextAlignmentRole:
        // Integer and float columns align right; text columns and the print-state column align
        // left.
        if (index.column() < OrderCol::Count &&
            OrderColumns[size_t(index.column())].type != OrderColumnType::Text)
            return QVariant::fromValue(Right);
        return QVariant::fromValue(Left);
    default:
        return {};
    }
}

QVariant OrderTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers fall back to the base class.
    if (orientation == Qt::Vertical)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole || section < 0 || section > OrderCol::Count)
        return {};
    // A header set through setHeaderData wins over the built-in names.
    if (const auto it = m_headers.constFind(section); it != m_headers.cend())
        return *it;
    // The range check allows section to equal OrderCol::Count, so the print-state column is
    // answered here, before OrderColumns is indexed.
    if (section == OrderPrintStateColumn)
        return QStringLiteral("print_state");
    return QLatin1String(OrderColumns[size_t(section)].name);
}

bool OrderTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // Only horizontal headers for the edit or display role, with sections 0 to OrderCol::Count,
    // are stored; anything else returns false and changes nothing.
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section > OrderCol::Count)
        return false;
    // Stored as text; setting the same section again replaces the earlier text, and the signal
    // lets views repaint just that section.
    m_headers.insert(section, value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags OrderTableModel::flags(const QModelIndex& index) const
{
    // Cells can be selected but never edited in place; an invalid index gets no flags.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace kova
