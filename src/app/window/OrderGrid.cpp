#include "app/window/OrderGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kova {

namespace {
// Width of the columns the grid gives no width of their own.
constexpr int DefaultColumnWidth = 64;
constexpr int PrintStateColumnWidth = 72;
constexpr int IndicatorWidth = 14;
const QString IndicatorMark = QStringLiteral("\u25B6");
} // namespace

// ---- model --------------------------------------------------------------------

OrderGridModel::OrderGridModel(QObject* parent) : QAbstractProxyModel(parent) {}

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
                    emit dataChanged(index(from.row(), 0), index(to.row(), GridColumnCount - 1));
                    emit footerChanged();
                });
    }
    endResetModel();
}

OrderTableModel* OrderGridModel::orderModel() const
{
    return qobject_cast<OrderTableModel*>(sourceModel());
}

void OrderGridModel::setTitles(const QStringList& titles)
{
    m_titles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, GridColumnCount - 1);
}

void OrderGridModel::setDiningTypeItems(const QStringList& items)
{
    m_dining = items;
    if (rowCount() > 0)
        emit dataChanged(index(0, 3), index(rowCount() - 1, 3));
}

void OrderGridModel::setPrintStateTexts(const QStringList& textsByState)
{
    m_states = textsByState;
    if (rowCount() > 0)
        emit dataChanged(index(0, GridPrintStateColumn), index(rowCount() - 1, GridPrintStateColumn));
}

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

int OrderGridModel::sourceColumn(int gridColumn)
{
    if (gridColumn >= 0 && gridColumn < GridPrintStateColumn)
        return OrderGridColumns[size_t(gridColumn)].column;
    return gridColumn == GridPrintStateColumn ? OrderPrintStateColumn : -1;
}

QString OrderGridModel::footerText(int gridColumn) const
{
    if (gridColumn < 0 || gridColumn >= GridPrintStateColumn || !orderModel())
        return QString();
    const OrderGridColumn& c = OrderGridColumns[size_t(gridColumn)];
    return c.footer == OrderGridColumn::NoFooter ? QString() : orderModel()->footerText(c.column);
}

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
    if (!index.isValid() || !source || index.row() >= source->table().rowCount())
        return {};
    const OrderRow& row = source->table().row(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == GridPrintStateColumn)
            return m_states.value(int(row.printState));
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
    case Qt::TextAlignmentRole:
        if (column == GridPrintStateColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
        return QVariant::fromValue(OrderGridColumns[size_t(column)].alignment);
    case Qt::BackgroundRole:
        if (row.printState == OrderPrintState::Pending)
            return QColor(GridPendingRowColour);
        if (row.printState == OrderPrintState::Failed)
            return QColor(GridFailedRowColour);
        return {};
    default:
        return {};
    }
}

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

Qt::ItemFlags OrderGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- view ---------------------------------------------------------------------

OrderGrid::OrderGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("DBGridEh1"));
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

    QHeaderView* rows = verticalHeader();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(RowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setFixedWidth(IndicatorWidth);
    rows->setDefaultAlignment(Qt::AlignCenter);

    QHeaderView* cols = horizontalHeader();
    // Titles wrap: the header draws with word wrap when its alignment carries the flag.
    cols->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    cols->setHighlightSections(false);
    fitTitleHeight();
    for (int c = 0; c < GridPrintStateColumn; ++c) {
        const int w = OrderGridColumns[size_t(c)].width;
        setColumnWidth(c, w > 0 ? w : DefaultColumnWidth);
    }
    setColumnWidth(GridPrintStateColumn, PrintStateColumnWidth);
}

void OrderGrid::setTable(const OrderTable& table)
{
    const int keep = m_row;
    m_table->setTable(table);
    if (const int chosen = rowOfOrder(m_chosenId); chosen >= 0) {
        setCurrentOrderRow(chosen);
        return;
    }
    m_chosenId = 0; // no longer listed
    setCurrentOrderRow(keep < table.rowCount() ? keep : -1);
}

void OrderGrid::followEngineRow(int row)
{
    if (rowOfOrder(m_chosenId) >= 0)
        return;
    m_chosenId = 0;
    setCurrentOrderRow(row);
}

int OrderGrid::rowOfOrder(qint64 orderId) const
{
    const OrderTable& t = m_table->table();
    for (int i = 0; orderId != 0 && i < t.rowCount(); ++i)
        if (t.row(i).integer(OrderCol::order_id).value_or(0) == orderId)
            return i;
    return -1;
}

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
    const OrderTable& t = m_table->table();
    return m_row >= 0 && m_row < t.rowCount() ? t.row(m_row).integer(OrderCol::order_id).value_or(0) : 0;
}

void OrderGrid::fitTitleHeight()
{
    // Room for titles that wrap to two lines.
    horizontalHeader()->setMinimumHeight(2 * horizontalHeader()->fontMetrics().height() + 8);
}

void OrderGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitTitleHeight();
}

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
        setFixedHeight(fontMetrics().height() + 6);
    }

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
        const int left = m_grid->frameWidth() +
                         (m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0);
        p.setClipRect(QRect(left, 0, width() - left, height()));
        p.setPen(palette().color(QPalette::Mid));
        for (int c = 0; c < GridColumnCount; ++c) {
            if (header->isSectionHidden(c))
                continue;
            const QRect cell(left + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
            p.drawLine(cell.topRight(), cell.bottomRight());
            const QString text = m_grid->gridModel()->footerText(c);
            if (text.isEmpty())
                continue;
            const auto align =
                m_grid->gridModel()->data(m_grid->gridModel()->index(0, c), Qt::TextAlignmentRole);
            const Qt::Alignment a =
                align.isValid() ? align.value<Qt::Alignment>() : (Qt::AlignRight | Qt::AlignVCenter);
            p.setPen(palette().color(QPalette::ButtonText));
            QFont bold = font();
            bold.setBold(true);
            p.setFont(bold);
            p.drawText(cell.adjusted(3, 0, -3, 0), int(a | Qt::AlignVCenter), text);
            p.setPen(palette().color(QPalette::Mid));
        }
        p.setClipping(false);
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
        m_hbar->setVisible(max > min);
    });
    connect(inner, &QScrollBar::valueChanged, m_hbar, &QScrollBar::setValue);
    connect(m_hbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    const auto repaint = [this] { m_footer->update(); };
    connect(inner, &QScrollBar::valueChanged, m_footer, repaint);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, m_footer, repaint);
    connect(m_grid->horizontalHeader(), &QHeaderView::geometriesChanged, m_footer, repaint);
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
