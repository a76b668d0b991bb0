#pragma once
// The order page "rztbshtMQServer": the query and its filters, the buttons, the order
// grid, the order detail beside the receipt preview, and the printed-order list. It
// shows the engine's state from its signals and hands every click to the window's
// desk, queued, naming the order selected here.

#include <QImage>
#include <QTime>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace kova {

class EngineSignals;
class OrderGrid;
class OrderGridPanel;
class PreviewLabel;
class WindowDesk;

class OrderPage : public QWidget
{
    Q_OBJECT
public:
    OrderPage(const EngineSignals& engine, WindowDesk& desk, QWidget* parent = nullptr);

    OrderGridPanel* gridPanel() const { return m_gridPanel; }
    QImage previewImage() const { return m_preview; }
    qint64 previewOrderId() const { return m_previewOrderId; }

    // The active hours' boxes (part of the settings page's values).
    QTime activeFrom() const;
    QTime activeTo() const;
    void showActiveHours(const QTime& from, const QTime& to);
    void showRoamTimer(int minutes);

    // The texts of the language: both lists' items written anew (they show "all", as
    // the desk sets the engine's filters), the grid's titles and texts, the preview's
    // caption, and the detail pane back to its heading.
    void setLanguage(int langCodePage);
    // The grid's double-click: the selected order is viewed.
    void DBGridEh1DblClick();

private:
    void buildTools();
    void buildViews();
    void connectEngine(const EngineSignals& engine);
    void connectControls();

    WindowDesk& m_desk;
    int m_lang = 0;
    QImage m_preview;
    qint64 m_previewOrderId = 0;

    QWidget* m_tools = nullptr;
    QDateEdit* edtFromDate = nullptr;
    QComboBox* cbbOrderFrom = nullptr;
    QComboBox* cbbOrderType = nullptr;
    QTimeEdit* edtFrom = nullptr;
    QTimeEdit* edtTo = nullptr;
    QCheckBox* chxResend = nullptr;
    QCheckBox* chxAutoRun = nullptr;
    QSpinBox* udMemTimer = nullptr;
    QPushButton* btnGetOrderData = nullptr;
    QPushButton* btnViewOrder = nullptr;
    QPushButton* btnPrintOrder = nullptr;
    QPushButton* btnPrintGoodsSummary = nullptr;
    QPushButton* btnGetGoodsList = nullptr;
    OrderGridPanel* m_gridPanel = nullptr;
    OrderGrid* DBGridEh1 = nullptr;
    QPlainTextEdit* mmoDetail = nullptr;
    PreviewLabel* imgPreview = nullptr;
    QLabel* lblPreview = nullptr;
    QPlainTextEdit* mmoOrderList = nullptr;
};

} // namespace kova
