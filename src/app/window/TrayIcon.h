#pragma once
// The tray icon RzTrayIcon1 with its menu ppTray: "N3" shows the window again, "N4"
// ends the program (after the exit question). Always asked to show: where the desktop
// has no tray yet (a start at login before the panel) Qt puts the icon in place when a
// tray appears; offscreen and on desktops without one it is simply not seen.

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kova {

class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    QAction* showAction() const { return m_n3; } // N3
    QAction* exitAction() const { return m_n4; } // N4
    void setCaptions(const QString& showText, const QString& exitText, const QString& toolTip);
    void setMenuFont(const QFont& font);
    // Whether a tray shows the icon now (asked at each close: one may have appeared
    // since the start). The probe replaces the desktop's answer (tests).
    bool isAvailable() const;
    void setAvailabilityProbe(std::function<bool()> probe) { m_probe = std::move(probe); }

signals:
    void N3Click();
    void N4Click();

private:
    QMenu* m_menu;
    QAction* m_n3;
    QAction* m_n4;
    QSystemTrayIcon* m_icon;
    std::function<bool()> m_probe;
};

// The program's icon (a receipt with a tick), drawn so that no image file is needed.
QIcon ProgramIcon();

} // namespace kova
