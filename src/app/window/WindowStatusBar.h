#pragma once
// The window's status bar "StatusBar1": the printers in use with their conditions
// first (staff must see a printer that needs them), then the panes 1 to 5. The engine
// sends panes 1 and 4 as its steps go by; the window's own are the last poll (2), a
// message (3) and the orders printed (5). The texts come from StatusTexts.

#include "app/window/StatusTexts.h"

#include <QStatusBar>
#include <QTime>

#include <optional>

class QLabel;
class QTimer;

namespace kova {

class Clock;
class StatusPane;

class WindowStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    // clock: the program's time, for the last poll and the once-a-second refresh.
    explicit WindowStatusBar(const Clock& clock, QWidget* parent = nullptr);

    void setLanguage(int langCodePage);
    // An engine pane (1 to 5): shown with the others just after the clock's next second.
    void setEnginePane(int pane, const QString& text);
    void pollFinished(bool ok);
    void setPrintedCount(int count);
    void setPrinterStates(const PrinterStates& states);
    void showSettingsSaved();

private:
    void showOwnTexts();
    void showPrinterStates();

    const Clock& m_clock;
    int m_lang = 0;
    QTime m_lastPoll;
    bool m_lastPollOk = false;
    int m_printedCount = 0;
    PrinterStates m_printers;
    QLabel* lblPrinterState = nullptr;
    StatusPane* m_panes[5] = {};
    // The texts the engine sent that are not shown yet.
    std::optional<QString> m_pendingPanes[5];
    QTimer* m_paneRefresh = nullptr;
};

} // namespace kova
