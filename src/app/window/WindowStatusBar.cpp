#include "app/window/WindowStatusBar.h"

#include "app/window/Controls.h"
#include "app/window/StatusPane.h"
#include "logging/Clock.h"

#include <QLabel>
#include <QTimer>

namespace kova {

namespace {
// Status panes show their new texts once a second, this long after the second
// begins: the engine's step that writes the new second comes within 110 ms of it.
constexpr int PaneRefreshAfterSecondMs = 150;
} // namespace

WindowStatusBar::WindowStatusBar(const Clock& clock, QWidget* parent) : QStatusBar(parent), m_clock(clock)
{
    using controls::named;
    setObjectName(QStringLiteral("StatusBar1"));
    static const char* const names[] = {"RzStatusPane1", "RzStatusPane2", "RzStatusPane3", "RzStatusPane4",
                                        "RzStatusPane5"};
    static const int stretch[] = {1, 2, 3, 1, 1};
    lblPrinterState = named(new QLabel, "lblPrinterState");
    lblPrinterState->setContentsMargins(6, 0, 6, 0);
    lblPrinterState->setAutoFillBackground(true);
    addWidget(lblPrinterState);
    for (int i = 0; i < 5; ++i) {
        m_panes[i] = named(new StatusPane, names[i]);
        m_panes[i]->setMinimumWidth(80);
        addPermanentWidget(m_panes[i], stretch[i]);
    }
    // Panes 1 and 4 are read at a glance, so they are shown together once a second,
    // just after the clock's second changes: a status bar repainted at every step cost
    // more than all the rest of an idle monitor.
    m_paneRefresh = new QTimer(this);
    m_paneRefresh->setSingleShot(true);
    m_paneRefresh->setTimerType(Qt::PreciseTimer);
    connect(m_paneRefresh, &QTimer::timeout, this, [this] {
        for (int i = 0; i < 5; ++i) {
            if (m_pendingPanes[i] && m_panes[i]->text() != *m_pendingPanes[i])
                m_panes[i]->setText(*m_pendingPanes[i]);
            m_pendingPanes[i].reset();
        }
    });
}

void WindowStatusBar::setLanguage(int langCodePage)
{
    m_lang = langCodePage;
    showOwnTexts();
    showPrinterStates();
    m_panes[2]->clear();
}

void WindowStatusBar::setEnginePane(int pane, const QString& text)
{
    if (pane < 1 || pane > 5)
        return;
    m_pendingPanes[pane - 1] = text;
    if (!m_paneRefresh->isActive())
        m_paneRefresh->start(1000 - m_clock.now().time().msec() + PaneRefreshAfterSecondMs);
}

void WindowStatusBar::pollFinished(bool ok)
{
    m_lastPoll = m_clock.now().time();
    m_lastPollOk = ok;
    showOwnTexts();
}

void WindowStatusBar::setPrintedCount(int count)
{
    m_printedCount = count;
    showOwnTexts();
}

void WindowStatusBar::setPrinterStates(const PrinterStates& states)
{
    m_printers = states;
    showPrinterStates();
}

void WindowStatusBar::showSettingsSaved()
{
    m_panes[2]->setText(SettingsSavedText(m_lang));
}

void WindowStatusBar::showOwnTexts()
{
    if (m_lastPoll.isValid())
        m_panes[1]->setText(LastPollText(m_lang, m_lastPoll, m_lastPollOk));
    m_panes[4]->setText(PrintedCountText(m_lang, m_printedCount));
}

// Coloured by the worst: green when they print, amber when paper runs low, red when
// one needs someone.
void WindowStatusBar::showPrinterStates()
{
    const PrinterStates::Summary s = m_printers.summary(m_lang);
    lblPrinterState->setText(s.text);
    lblPrinterState->setToolTip(s.tip);
    if (s.colour == PrinterStates::Colour::None)
        return;
    QPalette p = lblPrinterState->palette();
    if (s.colour == PrinterStates::Colour::Fault) {
        p.setColor(QPalette::Window, QColor(0xc6, 0x28, 0x28));
        p.setColor(QPalette::WindowText, Qt::white);
    } else {
        p.setColor(QPalette::Window, s.colour == PrinterStates::Colour::Low ? QColor(0xff, 0xe0, 0x82)
                                                                            : QColor(0xc8, 0xe6, 0xc9));
        p.setColor(QPalette::WindowText, Qt::black);
    }
    lblPrinterState->setPalette(p);
}

} // namespace kova
