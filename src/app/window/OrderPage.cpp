/*
 * Builds the order page: a row of query filters and buttons, then a split of the order grid, the
 * order detail beside a scaled receipt preview, and the printed-order list. The constructor builds
 * the tools and the views before any wiring, because connectEngine and connectControls use the
 * widget pointers those builders set. Engine signals flow in and update the widgets. User actions
 * flow out through CallDesk, which queues a call on the desk; view and print capture the order id
 * selected in the grid at the moment of the click. setLanguage rewrites every translated text and
 * asks the desk to clear the detail pane.
 */
#include "app/window/OrderPage.h"

#include "app/engine/EngineSignals.h"
#include "app/engine/WindowDesk.h"
#include "app/window/Controls.h"
#include "app/window/OrderGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kova {

using namespace controls;

// The receipt preview: the printer's picture scaled to the width of the pane, so that
// the whole width of the receipt shows; taller receipts scroll.
class PreviewLabel : public QLabel
{
public:
    // Keeps the full-size image so that each later resize scales from the original rather than
    // from a pixmap that was already scaled.
    void setImage(const QImage& image)
    {
        m_image = image;
        rescale();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Rescales only when the width changed, so a resize that only changes the height does not
        // scale again; such a resize can follow from the taller pixmap that rescale itself just
        // set.
        if (!m_image.isNull() && pixmap().width() != width())
            rescale();
    }

private:
    void rescale()
    {
        // With a null image, which the desk sends to clear the preview, or a label narrower than
        // 16 pixels, an empty pixmap replaces any earlier receipt.
        if (m_image.isNull() || width() < 16) {
            setPixmap(QPixmap());
            return;
        }
        // Scales to the label's width and keeps the aspect ratio: a 576-pixel-wide image in a
        // 288-pixel label becomes 288 wide at half its height. Smooth scaling keeps the small
        // receipt text readable.
        setPixmap(QPixmap::fromImage(m_image.scaledToWidth(width(), Qt::SmoothTransformation)));
    }

    QImage m_image;
};

OrderPage::OrderPage(const EngineSignals& engine, WindowDesk& desk, QWidget* parent)
    : QWidget(parent), m_desk(desk)
{
    setObjectName(QStringLiteral("rztbshtMQServer"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    // buildTools must run before addWidget(m_tools), which reads the pointer it sets; buildViews
    // then adds its splitter to this same layout, so the tools sit above the views.
    buildTools();
    lay->addWidget(m_tools);
    buildViews();
    // Connected only after both builders ran: connect reads the sender pointers (btnGetOrderData,
    // DBGridEh1 and the rest) at once.
    connectEngine(engine);
    connectControls();
}

void OrderPage::buildTools()
{
    // Tool panel: the query and its filters, then the buttons.
    m_tools = named(new QWidget, "rzpnl1");
    auto* grid = new QGridLayout(m_tools);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    edtFromDate = named(new QDateEdit, "edtFromDate");
    edtFromDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edtFromDate->setCalendarPopup(true);
    cbbOrderFrom = named(new QComboBox, "cbbOrderFrom");
    // The items start in LangGB; setLanguage writes both lists anew for the chosen language.
    cbbOrderFrom->addItems(OrderFromItems(LangGB));
    cbbOrderType = named(new QComboBox, "cbbOrderType");
    cbbOrderType->addItems(OrderTypeItems(LangGB));
    edtFrom = named(new QTimeEdit, "edtFrom");
    edtTo = named(new QTimeEdit, "edtTo");
    for (QTimeEdit* t : {edtFrom, edtTo})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    chxResend = checkBox("chxResend");
    chxAutoRun = checkBox("chxAutoRun");
    chxAutoRun->setChecked(true);
    udMemTimer = named(new QSpinBox, "udMemTimer");
    // Runs from 30 to 120 and starts at 60; a value that showRoamTimer passes outside this range
    // is clamped by QSpinBox.
    udMemTimer->setRange(30, 120);
    udMemTimer->setValue(60);
    // The spin box's inner line edit gets an object name of its own; if findChild finds no such
    // child, nothing is named.
    if (auto* edit = udMemTimer->findChild<QLineEdit*>())
        edit->setObjectName(QStringLiteral("edtRunTimer"));

    // c counts columns as widgets are added, so after the fourteen widgets it is 14, the first
    // empty column; that column takes all spare width and keeps the filters packed to the left.
    int c = 0;
    grid->addWidget(label("RzLabel1", designed("RzLabel1"), edtFromDate), 0, c++);
    grid->addWidget(edtFromDate, 0, c++);
    grid->addWidget(label("RzLabel6", designed("RzLabel6"), cbbOrderFrom), 0, c++);
    grid->addWidget(cbbOrderFrom, 0, c++);
    grid->addWidget(label("RzLabel7", designed("RzLabel7"), cbbOrderType), 0, c++);
    grid->addWidget(cbbOrderType, 0, c++);
    grid->addWidget(label("lblActiveWindow", designed("lblActiveWindow"), edtFrom), 0, c++);
    grid->addWidget(edtFrom, 0, c++);
    grid->addWidget(label("lblActiveTo", designed("lblActiveTo"), edtTo), 0, c++);
    grid->addWidget(edtTo, 0, c++);
    grid->addWidget(chxResend, 0, c++);
    grid->addWidget(chxAutoRun, 0, c++);
    grid->addWidget(label("lblRunTimer", designed("lblRunTimer"), udMemTimer), 0, c++);
    grid->addWidget(udMemTimer, 0, c++);
    grid->setColumnStretch(c, 1);

    btnGetOrderData = button("btnGetOrderData");
    btnViewOrder = button("btnViewOrder");
    btnPrintOrder = button("btnPrintOrder");
    btnPrintGoodsSummary = button("btnPrintGoodsSummary");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnGetOrderData, btnViewOrder, btnPrintOrder, btnPrintGoodsSummary})
        buttons->addWidget(b);
    // Kept for their names; never shown.
    for (const char* hidden : {"btnUpload", "btnGetGoodsList", "btnAppSummary"}) {
        QPushButton* b = button(hidden);
        b->setVisible(false);
        buttons->addWidget(b);
        // Only btnGetGoodsList keeps a pointer, because connectControls connects its clicked
        // signal; the other two are created and hidden but not used again here.
        if (b->objectName() == QLatin1String("btnGetGoodsList"))
            btnGetGoodsList = b;
    }
    buttons->addStretch(1);
    // The button row spans all c + 1 columns of row 1, including the stretch column, so it is as
    // wide as the filter row.
    grid->addLayout(buttons, 1, 0, 1, c + 1);
}

void OrderPage::buildViews()
{
    // The grid on the left; on the right the order detail with the receipt preview
    // beside it, above the printed-order list.
    m_gridPanel = new OrderGridPanel;
    // The panel owns the grid and keeps the footer and the horizontal scroll bar under it; the
    // page only keeps a pointer to reach the grid.
    DBGridEh1 = m_gridPanel->grid();
    mmoDetail = memo("mmoDetail");
    imgPreview = named(new PreviewLabel, "imgPreview");
    imgPreview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    imgPreview->setBackgroundRole(QPalette::Base);
    imgPreview->setAutoFillBackground(true);
    // Matches the 16-pixel threshold in rescale, so a laid-out label is always wide enough to show
    // a picture.
    imgPreview->setMinimumWidth(16);
    auto* previewArea = named(new QScrollArea, "scrPreview");
    // Always there, so that the width the picture is scaled to does not jump.
    previewArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    previewArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    previewArea->setWidget(imgPreview);
    // widgetResizable makes the label as wide as the viewport, and that is the width rescale
    // scales to; only a receipt taller than the pane scrolls.
    previewArea->setWidgetResizable(true);
    previewArea->setBackgroundRole(QPalette::Dark);
    auto* previewBox = new QWidget;
    auto* pv = new QVBoxLayout(previewBox);
    pv->setContentsMargins(0, 0, 0, 0);
    lblPreview = label("lblPreview", designed("lblPreview"));
    pv->addWidget(lblPreview);
    pv->addWidget(previewArea, 1);
    auto* detailBox = new QWidget;
    auto* dv = new QVBoxLayout(detailBox);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->addWidget(label("lblDetail", designed("lblDetail")));
    dv->addWidget(mmoDetail, 1);
    auto* detailRow = named(new QSplitter(Qt::Horizontal), "splDetail");
    detailRow->addWidget(detailBox);
    detailRow->addWidget(previewBox);
    detailRow->setStretchFactor(0, 2);
    detailRow->setStretchFactor(1, 3);
    // The stretch factors of 2 and 3 share later growth between detail and preview; setSizes gives
    // the starting widths of 240 and 340 pixels.
    detailRow->setSizes({240, 340});

    mmoOrderList = memo("mmoOrderList");
    auto* listBox = new QWidget;
    auto* lv = new QVBoxLayout(listBox);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(label("lblOrderList", designed("lblOrderList")));
    lv->addWidget(mmoOrderList, 1);

    auto* right = named(new QSplitter(Qt::Vertical), "splRight");
    right->addWidget(detailRow);
    right->addWidget(listBox);
    // Extra height goes four parts to the detail row and one part to the printed-order list.
    right->setStretchFactor(0, 4);
    right->setStretchFactor(1, 1);
    auto* main = named(new QSplitter(Qt::Horizontal), "splOrders");
    main->addWidget(m_gridPanel);
    main->addWidget(right);
    main->setStretchFactor(0, 3);
    main->setStretchFactor(1, 2);
    // The grid takes three parts and the right side two parts of later growth, starting from 760
    // and 600 pixels.
    main->setSizes({760, 600});
    layout()->addWidget(main);
    // layout() is the QVBoxLayout made in the constructor, so the cast holds; stretch 1 gives the
    // views all the height the tool panel leaves.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(main, 1);
}

void OrderPage::connectEngine(const EngineSignals& e)
{
    // Each new copy of the table goes to setTable, which holds it back while a click in the grid
    // is in progress.
    connect(&e, &EngineSignals::ordersChanged, this, [this](const OrderTable& t) { DBGridEh1->setTable(t); });
    connect(&e, &EngineSignals::currentRowChanged, this,
            [this](int row) { DBGridEh1->followEngineRow(row); });
    connect(&e, &EngineSignals::printedOrdersChanged, this,
            [this](const QStringList& ids) { mmoOrderList->setPlainText(ids.join(QLatin1Char('\n'))); });
    connect(&e, &EngineSignals::queryDateChanged, this, [this](const QDate& d) {
        // setDate emits dateChanged, and dateChanged is connected in connectControls, so without
        // the blocker a date that came from the engine would be queued back to the desk as
        // setQueryDate.
        const QSignalBlocker b(edtFromDate);
        edtFromDate->setDate(d);
    });
    connect(&e, &EngineSignals::manualModeChanged, this, [this](bool on) {
        const QSignalBlocker b(chxResend);
        chxResend->setChecked(on);
    });
    connect(&e, &EngineSignals::autoRunChanged, this, [this](bool on) {
        const QSignalBlocker b(chxAutoRun);
        chxAutoRun->setChecked(on);
    });
    connect(&e, &EngineSignals::orderFromChanged, this, [this](int i) {
        const QSignalBlocker b(cbbOrderFrom);
        cbbOrderFrom->setCurrentIndex(i);
    });
    connect(&e, &EngineSignals::orderTypeChanged, this, [this](int i) {
        const QSignalBlocker b(cbbOrderType);
        cbbOrderType->setCurrentIndex(i);
    });
    connect(&m_desk, &WindowDesk::previewReady, this, [this](const QImage& image, qint64 orderId) {
        m_preview = image;
        // A null image sets the id to 0, so the caption no longer names an order that has no
        // picture.
        m_previewOrderId = image.isNull() ? 0 : orderId;
        imgPreview->setImage(image);
        lblPreview->setText(PreviewCaption(m_lang, m_previewOrderId));
    });
    // The composer's lines under a line naming their order.
    connect(&m_desk, &WindowDesk::detailShown, this,
            [this](qint64 orderId, const QString& orderCode, const QStringList& lines) {
                QStringList shown = lines;
                // With order id 0 the lines are shown without the heading line.
                if (orderId != 0)
                    shown.prepend(DetailOrderHeading(m_lang, orderId, orderCode));
                mmoDetail->setPlainText(shown.join(QLatin1Char('\n')));
            });
}

void OrderPage::connectControls()
{
    // The lambdas keep only a pointer to the desk, and CallDesk may run them later, so the desk
    // must outlive every call still queued.
    WindowDesk* d = &m_desk;
    // Every click queued behind the engine's running work.
    connect(btnGetOrderData, &QPushButton::clicked, this,
            [d] { CallDesk(*d, [d] { d->btnGetOrderDataClick(); }); });
    // View and print name the order selected here: by the time the request runs, the
    // engine's rows may have moved under a poll.
    connect(btnViewOrder, &QPushButton::clicked, this,
            [this, d] { CallDesk(*d, [d, id = DBGridEh1->currentOrderId()] { d->viewOrder(id); }); });
    connect(btnPrintOrder, &QPushButton::clicked, this,
            [this, d] { CallDesk(*d, [d, id = DBGridEh1->currentOrderId()] { d->printOrder(id); }); });
    connect(btnPrintGoodsSummary, &QPushButton::clicked, this,
            [d] { CallDesk(*d, [d] { d->btnPrintGoodsSummaryClick(); }); });
    connect(btnGetGoodsList, &QPushButton::clicked, this,
            [d] { CallDesk(*d, [d] { d->btnGetGoodsListClick(); }); });
    // Only moves made by the user arrive here, because setCurrentOrderRow does not send
    // currentOrderChanged; each move is queued to the desk as selectOrder with the order's id.
    connect(DBGridEh1, &OrderGrid::currentOrderChanged, this,
            [d](qint64 id) { CallDesk(*d, [d, id] { d->selectOrder(id); }); });
    // doubleClicked carries an index, but the slot takes none and reads the grid's current order
    // instead.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &OrderPage::DBGridEh1DblClick);
    connect(edtFromDate, &QDateEdit::dateChanged, this,
            [d](const QDate& day) { CallDesk(*d, [d, day] { d->setQueryDate(day); }); });
    // activated is sent only for choices the user makes, not for setCurrentIndex from the engine's
    // signals or for the rewrite in setLanguage, so those changes never reach the desk.
    connect(cbbOrderFrom, &QComboBox::activated, this,
            [d](int i) { CallDesk(*d, [d, i] { d->setOrderFrom(i); }); });
    connect(cbbOrderType, &QComboBox::activated, this,
            [d](int i) { CallDesk(*d, [d, i] { d->setOrderType(i); }); });
    // clicked is not emitted by setChecked, so a manual mode set from the engine does not loop
    // back to the desk.
    connect(chxResend, &QCheckBox::clicked, this,
            [d](bool on) { CallDesk(*d, [d, on] { d->chxResendClick(on); }); });
    connect(chxAutoRun, &QCheckBox::clicked, this,
            [d](bool on) { CallDesk(*d, [d, on] { d->chxAutoRunClick(on); }); });
    // The scheduler follows the active hours as the boxes show them.
    for (QTimeEdit* t : {edtFrom, edtTo})
        connect(t, &QTimeEdit::timeChanged, this, [this, d] {
            // Both times are read when the signal fires, so the pair goes out as the boxes show
            // it. showActiveHours sets both boxes and so sends two calls, the first with the new
            // start and the old end.
            CallDesk(*d, [d, from = edtFrom->time(), to = edtTo->time()] { d->setActiveHours(from, to); });
        });
}

QTime OrderPage::activeFrom() const
{
    return edtFrom->time();
}

QTime OrderPage::activeTo() const
{
    return edtTo->time();
}

void OrderPage::showActiveHours(const QTime& from, const QTime& to)
{
    edtFrom->setTime(from);
    edtTo->setTime(to);
}

void OrderPage::showRoamTimer(int minutes)
{
    // QSpinBox clamps a value outside 30 to 120 to the nearest bound.
    udMemTimer->setValue(minutes);
}

void OrderPage::setLanguage(int lang)
{
    m_lang = lang;
    // Both lists get their items written anew, which shows "all"; the desk's language
    // change sets the engine's filters back to "all" likewise.
    for (auto [box, items] :
         {std::pair{cbbOrderFrom, OrderFromItems(lang)}, std::pair{cbbOrderType, OrderTypeItems(lang)}}) {
        const QSignalBlocker b(box);
        box->clear();
        box->addItems(items);
    }

    OrderTableModel* table = DBGridEh1->tableModel();
    // Only columns with a non-empty label in this language get a new header; the others keep the
    // one they had.
    for (int c = 0; c < OrderCol::Count; ++c)
        if (const QString l = FieldLabel(lang, c); !l.isEmpty())
            table->setHeaderData(c, Qt::Horizontal, l);
    QStringList titles;
    // The sixteen table-column titles followed by the print state's title make 17, one per grid
    // column in grid order.
    for (int c = 0; c < GridPrintStateColumn; ++c)
        titles << GridTitle(lang, c);
    titles << CaptionFor(lang, "colPrintState");
    OrderGridModel* grid = DBGridEh1->gridModel();
    grid->setTitles(titles);
    grid->setDiningTypeItems(DiningTypeItems(lang));
    QStringList states;
    // One text for each OrderPrintState, at the index of the state's number.
    for (int s = 0; s < OrderPrintStateCount; ++s)
        states << PrintStateText(lang, OrderPrintState(s));
    grid->setPrintStateTexts(states);
    // The caption is rebuilt with the current preview id, so a change of language still names the
    // order shown.
    lblPreview->setText(PreviewCaption(lang, m_previewOrderId));

    // The pane's one content is the desk's: cleared there, shown when it answers.
    CallDesk(m_desk, [d = &m_desk, heading = DetailHeading(lang)] { d->clearDetail(heading); });
}

void OrderPage::DBGridEh1DblClick()
{
    // The id is read at the double click, not when the queued call runs, so a later poll that
    // moves rows cannot change which order is viewed.
    CallDesk(m_desk, [d = &m_desk, id = DBGridEh1->currentOrderId()] { d->viewOrder(id); });
}

} // namespace kova
