/*
 * Shows orders in a table view: OrderGrid owns an OrderTableModel that holds the rows and an
 * OrderGridModel proxy that maps grid columns to table columns, adds a print-state column and
 * supplies its texts, marks, colours and footer sums. New tables and engine-chosen rows arrive
 * through setTable and followEngineRow; while a click or a possible double click is in progress
 * they are held, and showHeld applies them when the hold timer expires. showTable keeps the chosen
 * order, or the top visible row, at the same pixel height across a refresh, and keeps the user's
 * choice by order id rather than by row. OrderGridPanel stacks the grid, a painted footer and an
 * outer horizontal scroll bar mirrored from the grid's own, and repaints the footer on scroll,
 * resize and footerChanged.
 */
#include "app/window/OrderGrid.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kova {

namespace {
// Width of the columns the grid gives no width of their own.
constexpr int DefaultColumnWidth = 64;
// Width of the print-state column, set in the constructor.
constexpr int PrintStateColumnWidth = 84;
// Side length in pixels of the square pixmap each state mark is drawn on.
constexpr int MarkSize = 12;
// Fixed width of the vertical header, which shows only the indicator triangle.
constexpr int IndicatorWidth = 14;
const QString IndicatorMark = QStringLiteral("\u25B6");

// A tick for printed orders, a dot for the others, in the state's colour.
QIcon drawMark(OrderPrintState state)
{
    // The colour is read before the None check, so the colour table needs an entry for every
    // state, None included, indexed by state value.
    const QRgb colour = GridPrintStateMarkColours[size_t(state)];
    // None gets a null icon, so its cell shows no mark.
    if (state == OrderPrintState::None)
        return {};
    QPixmap pm(MarkSize, MarkSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (state == OrderPrintState::Printed) {
        QPainterPath tick;
        tick.moveTo(2, 6.5);
        tick.lineTo(5, 9.5);
        tick.lineTo(10, 2.5);
        p.setPen(QPen(QColor(colour), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(colour));
        // A 10x10 circle inset by one pixel, so its antialiased edge stays inside the 12x12
        // pixmap.
        p.drawEllipse(QRectF(1, 1, MarkSize - 2, MarkSize - 2));
    }
    return QIcon(pm);
}
} // namespace

// ---- model --------------------------------------------------------------------

OrderGridModel::OrderGridModel(QObject* parent) : QAbstractProxyModel(parent)
{
    // Marks are drawn once per state here and indexed by state value, so data() only hands out
    // cached icons.
    for (int s = 0; s < OrderPrintStateCount; ++s)
        m_marks[size_t(s)] = drawMark(OrderPrintState(s));
}

QIcon OrderGridModel::printStateMark(OrderPrintState state) const
{
    // A state value outside the array yields an empty icon instead of reading past the end.
    return size_t(state) < m_marks.size() ? m_marks[size_t(state)] : QIcon();
}

// Only resets and dataChanged are forwarded from the source; the whole switch is wrapped in a
// reset, and connections to the previous source are dropped first so that they no longer reach
// this proxy.
void OrderGridModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(source, &QAbstractItemModel::modelReset, this, [this] {
            endResetModel();
            emit footerChanged();
        });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    // Widened to whole rows because a source column can map to any grid column and
                    // the state column derives from the row: a change to one cell of source row 4
                    // repaints grid row 4 across all columns.
                    emit dataChanged(index(from.row(), 0), index(to.row(), GridColumnCount - 1));
                    emit footerChanged();
                });
    }
    endResetModel();
}

// Null when the source is not an OrderTableModel; footerText and data then return nothing.
OrderTableModel* OrderGridModel::orderModel() const
{
    return qobject_cast<OrderTableModel*>(sourceModel());
}

// Titles are read by grid column; a shorter list leaves the later columns to headerData's raw
// column names.
void OrderGridModel::setTitles(const QStringList& titles)
{
    m_titles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, GridColumnCount - 1);
}

// Only grid column 3 is repainted, which relies on the dining type being at that position, as it
// is in the title table.
void OrderGridModel::setDiningTypeItems(const QStringList& items)
{
    m_dining = items;
    if (rowCount() > 0)
        emit dataChanged(index(0, 3), index(rowCount() - 1, 3));
}

// Texts are indexed by state value; the footer's state counts use them too, so the footer is
// signalled as well.
void OrderGridModel::setPrintStateTexts(const QStringList& textsByState)
{
    m_states = textsByState;
    if (rowCount() > 0)
        emit dataChanged(index(0, GridPrintStateColumn), index(rowCount() - 1, GridPrintStateColumn));
    emit footerChanged();
}

// Both the old and the new row's headers are repainted so the triangle moves: going from 2 to 5
// signals rows 2 and 5, and -1 or rows past the end are skipped.
void OrderGridModel::setIndicatorRow(int row)
{
    if (row == m_indicator)
        return;
    const int old = m_indicator;
    m_indicator = row;
    for (int r : {old, row})
        if (r >= 0 && r < rowCount())
            emit headerDataChanged(Qt::Vertical, r, r);
}

// Columns before the state column map through OrderGridColumns, the state column maps to
// OrderPrintStateColumn, and anything else maps to -1.
int OrderGridModel::sourceColumn(int gridColumn)
{
    if (gridColumn >= 0 && gridColumn < GridPrintStateColumn)
        return OrderGridColumns[size_t(gridColumn)].column;
    return gridColumn == GridPrintStateColumn ? OrderPrintStateColumn : -1;
}

// The state column's footer counts each state in GridCountedStates, joined by three spaces, e.g.
// "Printed 12   Failed 1". Other columns show the table model's footer for their source column
// unless marked NoFooter.
QString OrderGridModel::footerText(int gridColumn) const
{
    if (!orderModel())
        return QString();
    if (gridColumn == GridPrintStateColumn) {
        const OrderFooter f = orderModel()->footer();
        QStringList counts;
        for (OrderPrintState s : GridCountedStates)
            counts << m_states.value(int(s)) + QLatin1Char(' ') + QString::number(f.inState(s));
        return counts.join(QStringLiteral("   "));
    }
    if (gridColumn < 0 || gridColumn >= GridPrintStateColumn)
        return QString();
    const OrderGridColumn& c = OrderGridColumns[size_t(gridColumn)];
    return c.footer == OrderGridColumn::NoFooter ? QString() : orderModel()->footerText(c.column);
}

// A flat table: only in-range cells under an invalid parent get an index.
QModelIndex OrderGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= GridColumnCount)
        return {};
    return createIndex(row, column);
}

QModelIndex OrderGridModel::parent(const QModelIndex&) const
{
    return {};
}

int OrderGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount();
}

int OrderGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GridColumnCount;
}

QModelIndex OrderGridModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    return sourceModel()->index(proxyIndex.row(), sourceColumn(proxyIndex.column()));
}

// Finds the first grid column that maps to the source column; a source column the grid does not
// show gives an invalid index.
QModelIndex OrderGridModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    for (int c = 0; c < GridColumnCount; ++c)
        if (sourceColumn(c) == sourceIndex.column())
            return index(sourceIndex.row(), c);
    return {};
}

QVariant OrderGridModel::data(const QModelIndex& index, int role) const
{
    const OrderTableModel* source = orderModel();
    // The row is checked against the table's own count, not the proxy's, before the row is read.
    if (!index.isValid() || !source || index.row() >= source->table().rowCount())
        return {};
    const OrderRow& row = source->table().row(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == GridPrintStateColumn)
            return m_states.value(int(row.printState));
        // Dining keys are translated by position; other keys, or any key before setDiningTypeItems
        // supplies texts, are shown as they came.
        if (sourceColumn(column) == OrderCol::dining_type) {
            const QString key = row.text(OrderCol::dining_type);
            if (key == QLatin1String("for_here") && m_dining.size() > 0)
                return m_dining.at(0);
            if (key == QLatin1String("take_out") && m_dining.size() > 1)
                return m_dining.at(1);
            return key; // any other value as it came
        }
        return OrderTableModel::displayText(row, sourceColumn(column));
    case Qt::EditRole:
        return sourceModel()->data(mapToSource(index), Qt::EditRole);
    case Qt::DecorationRole:
        if (column == GridPrintStateColumn)
            return printStateMark(row.printState);
        return {};
    case Qt::TextAlignmentRole:
        if (column == GridPrintStateColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return QVariant::fromValue(OrderGridColumns[size_t(column)].alignment);
    // Pending and Failed colour the whole row, Printed and AtPrinter only the state cell; None
    // leaves the view's alternating colours.
    case Qt::BackgroundRole:
        if (row.printState == OrderPrintState::Pending)
            return QColor(GridPendingRowColour);
        if (row.printState == OrderPrintState::Failed)
            return QColor(GridFailedRowColour);
        if (column != GridPrintStateColumn)
            return {};
        if (row.printState == OrderPrintState::Printed)
            return QColor(GridPrintedCellColour);
        if (row.printState == OrderPrintState::AtPrinter)
            return QColor(GridAtPrinterCellColour);
        return {};
    default:
        return {};
    }
}

// The vertical header shows the triangle only at the indicator row. Before setTitles the
// horizontal header shows raw names, e.g. "print_state" for the state column.
QVariant OrderGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section == m_indicator ? IndicatorMark : QString();
        return {};
    }
    if (role != Qt::DisplayRole || section < 0 || section >= GridColumnCount)
        return {};
    if (section < m_titles.size())
        return m_titles.at(section);
    return QLatin1String(section == GridPrintStateColumn ? "print_state"
                                                         : OrderColumns[size_t(sourceColumn(section))].name);
}

// No ItemIsEditable, so cells can be selected but never edited.
Qt::ItemFlags OrderGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- view ---------------------------------------------------------------------

OrderGrid::OrderGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("DBGridEh1"));
    // Both models are children of the view; the proxy wraps the table model.
    m_table = new OrderTableModel(this);
    m_grid = new OrderGridModel(this);
    m_grid->setSourceModel(m_table);
    setModel(m_grid);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    QPalette pal = palette();
    pal.setColor(QPalette::AlternateBase, QColor(GridAlternateRowColour));
    setPalette(pal);
    setWordWrap(false);
    setTabKeyNavigation(false);
    // Pixels, so that the anchor row keeps its place exactly.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // While this single-shot timer runs, a click counts as in progress; its timeout applies
    // whatever was held.
    m_clickHold = new QTimer(this);
    m_clickHold->setSingleShot(true);
    connect(m_clickHold, &QTimer::timeout, this, &OrderGrid::showHeld);

    QHeaderView* rows = verticalHeader();
    rows->setMinimumSectionSize(1);
    // Every row has the same fixed height, so pixel positions from sectionPosition in showTable
    // match what is drawn.
    rows->setDefaultSectionSize(RowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setFixedWidth(IndicatorWidth);
    rows->setDefaultAlignment(Qt::AlignCenter);

    QHeaderView* cols = horizontalHeader();
    // Titles wrap: the header draws with word wrap when its alignment carries the flag.
    cols->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    cols->setHighlightSections(false);
    fitTitleHeight();
    // A designed width of zero or less falls back to DefaultColumnWidth.
    for (int c = 0; c < GridPrintStateColumn; ++c) {
        const int w = OrderGridColumns[size_t(c)].width;
        setColumnWidth(c, w > 0 ? w : DefaultColumnWidth);
    }
    setColumnWidth(GridPrintStateColumn, PrintStateColumnWidth);
    // The print state first on screen; the model keeps the grid's column order.
    cols->moveSection(cols->visualIndex(GridPrintStateColumn), 0);
}

// During a click only the latest table is held; a newer one replaces an older held one.
void OrderGrid::setTable(const OrderTable& table)
{
    if (clickInProgress()) {
        m_heldTable = table;
        return;
    }
    showTable(table);
}

void OrderGrid::followEngineRow(int row)
{
    if (clickInProgress()) {
        m_heldEngineRow = row;
        return;
    }
    showEngineRow(row);
}

bool OrderGrid::clickInProgress() const
{
    return m_clickHold->isActive();
}

// The table is applied before the row, so the held row is checked against the new rows; exchange
// empties each slot before it is used.
void OrderGrid::showHeld()
{
    if (m_heldTable)
        showTable(*std::exchange(m_heldTable, std::nullopt));
    if (m_heldEngineRow)
        showEngineRow(*std::exchange(m_heldEngineRow, std::nullopt));
}

// The chosen order serves as anchor only if its whole row lies within the viewport; otherwise
// rowAt(0) is used, which is -1 on an empty view, giving anchor id 0 and no scroll restore.
void OrderGrid::showTable(const OrderTable& table)
{
    // The anchor: the chosen order when it is in sight, else the top row in sight.
    int anchor = rowOfOrder(m_chosenId);
    const int anchorY = anchor >= 0 ? rowViewportPosition(anchor) : -1;
    if (anchor < 0 || anchorY < 0 || anchorY + RowHeight > viewport()->height())
        anchor = rowAt(0);
    const qint64 anchorId = orderIdAt(anchor);
    const int anchorTop = anchor >= 0 ? rowViewportPosition(anchor) : 0;

    // The row chosen before the new table, reused below when the chosen order has gone.
    const int keep = m_row;
    m_table->setTable(table);
    // Restores the anchor's pixel offset: if it sat 40 px below the top and its new row starts at
    // 300, the scroll value becomes 260.
    if (const int now = rowOfOrder(anchorId); now >= 0) {
        updateGeometries(); // the scroll range of the new rows
        verticalScrollBar()->setValue(verticalHeader()->sectionPosition(now) - anchorTop);
    }
    // The chosen order is reselected by id even when it has moved to another row.
    if (const int chosen = rowOfOrder(m_chosenId); chosen >= 0) {
        setCurrentOrderRow(chosen);
        return;
    }
    m_chosenId = 0; // no longer listed
    // Otherwise the same row number is kept when still in range, or no row is selected.
    setCurrentOrderRow(keep < table.rowCount() ? keep : -1);
}

// A user's choice that is still listed wins over the engine; clearing m_chosenId makes later
// refreshes follow the row number rather than an id.
void OrderGrid::showEngineRow(int row)
{
    if (rowOfOrder(m_chosenId) >= 0)
        return;
    m_chosenId = 0;
    setCurrentOrderRow(row);
}

void OrderGrid::mousePressEvent(QMouseEvent* event)
{
    m_clickHold->start(MaxClickHoldMs); // until the release, or at most this long
    QTableView::mousePressEvent(event);
}

void OrderGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_clickHold->start(MaxClickHoldMs);
    QTableView::mouseDoubleClickEvent(event);
}

void OrderGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    // A second click may still come and make it a double click.
    m_clickHold->start(QApplication::doubleClickInterval());
}

// Linear scan by id; id 0 never matches, so 0 means "none", and rows without an id read as 0 and
// are never found.
int OrderGrid::rowOfOrder(qint64 orderId) const
{
    const OrderTable& t = m_table->table();
    for (int i = 0; orderId != 0 && i < t.rowCount(); ++i)
        if (t.row(i).integer(OrderCol::order_id).value_or(0) == orderId)
            return i;
    return -1;
}

// An out-of-range row becomes -1. m_settingRow keeps currentChanged from treating this
// programmatic move as a user choice, and the current column is kept, or 0 if there is none.
void OrderGrid::setCurrentOrderRow(int row)
{
    if (row < -1 || row >= m_grid->rowCount())
        row = -1;
    m_row = row;
    m_settingRow = true;
    if (row < 0) {
        clearSelection();
        setCurrentIndex(QModelIndex());
    } else {
        const QModelIndex at = m_grid->index(row, qMax(0, currentIndex().column()));
        setCurrentIndex(at);
        scrollTo(at);
    }
    m_settingRow = false;
    m_grid->setIndicatorRow(row);
}

int OrderGrid::currentOrderRow() const
{
    return m_row;
}

qint64 OrderGrid::currentOrderId() const
{
    return orderIdAt(m_row);
}

// 0 for a row out of range or a row without an id.
qint64 OrderGrid::orderIdAt(int row) const
{
    const OrderTable& t = m_table->table();
    return row >= 0 && row < t.rowCount() ? t.row(row).integer(OrderCol::order_id).value_or(0) : 0;
}

void OrderGrid::fitTitleHeight()
{
    // Room for titles that wrap to two lines.
    horizontalHeader()->setMinimumHeight(2 * horizontalHeader()->fontMetrics().height() + 8);
}

void OrderGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // A new font changes the line height, so the title room is recomputed.
    if (event->type() == QEvent::FontChange)
        fitTitleHeight();
}

// The indicator follows every current change, but only a user move to a different row records the
// chosen id and emits; clearing the current index emits 0.
void OrderGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    const int row = current.isValid() ? current.row() : -1;
    m_grid->setIndicatorRow(row);
    if (m_settingRow || row == m_row)
        return;
    m_row = row;
    m_chosenId = currentOrderId();
    emit currentOrderChanged(m_chosenId);
}

// ---- footer -------------------------------------------------------------------

class OrderGridFooter : public QWidget
{
public:
    explicit OrderGridFooter(OrderGrid* grid, QWidget* parent) : QWidget(parent), m_grid(grid)
    {
        setObjectName(QStringLiteral("DBGridEh1Footer"));
        // One line of text plus 6 pixels, recomputed in changeEvent when the font changes.
        setFixedHeight(fontMetrics().height() + 6);
    }

    // Texts in model column order, not in screen order.
    QStringList texts() const
    {
        QStringList out;
        for (int c = 0; c < GridColumnCount; ++c)
            out << m_grid->gridModel()->footerText(c);
        return out;
    }

protected:
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::FontChange)
            setFixedHeight(fontMetrics().height() + 6);
        QWidget::changeEvent(e);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const QHeaderView* header = m_grid->horizontalHeader();
        // Offset by the frame and the vertical header so the cells line up with the grid's
        // columns; the clip keeps text out of the indicator area.
        const int left = m_grid->frameWidth() +
                         (m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0);
        p.setClipRect(QRect(left, 0, width() - left, height()));
        p.setPen(palette().color(QPalette::Mid));
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        const OrderGridModel* model = m_grid->gridModel();
        // In screen order; a left-aligned text runs on over the empty cells after it.
        for (int v = 0; v < GridColumnCount; ++v) {
            const int c = header->logicalIndex(v);
            if (header->isSectionHidden(c))
                continue;
            QRect cell(left + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
            const QString text = model->footerText(c);
            // Alignment is taken from row 0; with no rows the index is invalid and the text
            // defaults to right alignment.
            const auto align = model->data(model->index(0, c), Qt::TextAlignmentRole);
            const Qt::Alignment a =
                align.isValid() ? align.value<Qt::Alignment>() : (Qt::AlignRight | Qt::AlignVCenter);
            // A left-aligned text too wide for its cell widens the cell over the following
            // empty-footer columns in screen order, and v advances so the absorbed columns are not
            // drawn again.
            if (!text.isEmpty() && (a & Qt::AlignLeft)) {
                while (v + 1 < GridColumnCount && model->footerText(header->logicalIndex(v + 1)).isEmpty() &&
                       cell.width() < p.fontMetrics().horizontalAdvance(text) + 6) {
                    const int next = header->logicalIndex(++v);
                    cell.setRight(cell.right() + header->sectionSize(next));
                }
            }
            // Each cell gets a right border in the Mid colour; the pen switches to ButtonText for
            // the text and then back.
            p.drawLine(cell.topRight(), cell.bottomRight());
            if (text.isEmpty())
                continue;
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(cell.adjusted(3, 0, -3, 0), int(a | Qt::AlignVCenter), text);
            p.setPen(palette().color(QPalette::Mid));
        }
        p.setClipping(false);
        // Drawn with clipping off so the top line spans the full width.
        p.drawLine(rect().topLeft(), rect().topRight());
    }

private:
    OrderGrid* m_grid;
};

OrderGridPanel::OrderGridPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlGrid"));
    m_grid = new OrderGrid(this);
    m_footer = new OrderGridFooter(m_grid, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_hbar->setObjectName(QStringLiteral("DBGridEh1HScroll"));
    m_hbar->hide();
    // The grid's own bar is hidden and the panel's bar below the footer stands in for it, so the
    // footer sits between the grid and the bar.
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_grid, 1);
    lay->addWidget(m_footer);
    lay->addWidget(m_hbar);

    QScrollBar* inner = m_grid->horizontalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int min, int max) {
        m_hbar->setRange(min, max);
        m_hbar->setPageStep(inner->pageStep());
        m_hbar->setSingleStep(inner->singleStep());
        // The outer bar is shown only when there is something to scroll.
        m_hbar->setVisible(max > min);
    });
    // Values are linked both ways; setValue with an unchanged value emits nothing, so the pair
    // does not loop.
    connect(inner, &QScrollBar::valueChanged, m_hbar, &QScrollBar::setValue);
    connect(m_hbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // The footer itself, not the panel: the header still signals while the panel is
    // being destroyed and its children go.
    const auto repaint = [footer = m_footer] { footer->update(); };
    connect(inner, &QScrollBar::valueChanged, m_footer, repaint);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, m_footer, repaint);
    connect(m_grid->horizontalHeader(), &QHeaderView::geometriesChanged, m_footer, repaint);
    // The footer is repainted on scrolling, column resizes, header geometry changes and new footer
    // sums.
    connect(m_grid->gridModel(), &OrderGridModel::footerChanged, m_footer, repaint);
}

QWidget* OrderGridPanel::footer() const
{
    return m_footer;
}

QStringList OrderGridPanel::footerTexts() const
{
    return m_footer->texts();
}

} // namespace kova
