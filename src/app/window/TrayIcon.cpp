/*
 * Creates the tray icon with a two-entry context menu and turns menu choices and clicks on the
 * icon into the N3Click and N4Click signals, leaving what they do to whoever connects to them. The
 * menu texts start empty and are filled in by setCaptions. ProgramIcon paints the program's icon
 * at several sizes at run time. isAvailable answers from the probe when one is set, and otherwise
 * from Qt's tray check.
 */
#include "app/window/TrayIcon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace kova {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("RzTrayIcon1"));
    // The menu has no parent because a QMenu needs a widget parent and this object is a QObject;
    // the destructor deletes it.
    m_menu = new QMenu();
    m_menu->setObjectName(QStringLiteral("ppTray"));
    m_n3 = m_menu->addAction(QString());
    m_n3->setObjectName(QStringLiteral("N3"));
    m_n4 = m_menu->addAction(QString());
    m_n4->setObjectName(QStringLiteral("N4"));
    // Each action's triggered signal is connected straight to this object's signal, so a menu
    // choice is passed on as N3Click or N4Click.
    connect(m_n3, &QAction::triggered, this, &TrayIcon::N3Click);
    connect(m_n4, &QAction::triggered, this, &TrayIcon::N4Click);

    m_icon = new QSystemTrayIcon(ProgramIcon(), this);
    m_icon->setObjectName(QStringLiteral("RzTrayIcon1Icon"));
    m_icon->setContextMenu(m_menu);
    // A click on the icon itself brings the window back, as "N3" does.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // Context-menu requests and middle clicks are ignored here; the menu opens by itself
        // through setContextMenu.
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
            emit N3Click();
    });
    // Shown whether or not a tray is there now: Qt installs the icon when one appears.
    m_icon->show();
}

bool TrayIcon::isAvailable() const
{
    return m_probe ? m_probe() : QSystemTrayIcon::isSystemTrayAvailable();
}

TrayIcon::~TrayIcon()
{
    // The icon is hidden before the menu it uses is deleted; the icon itself goes with this object
    // as its child.
    m_icon->hide();
    delete m_menu;
}

void TrayIcon::setCaptions(const QString& showText, const QString& exitText, const QString& toolTip)
{
    m_n3->setText(showText);
    m_n4->setText(exitText);
    m_icon->setToolTip(toolTip);
}

void TrayIcon::setMenuFont(const QFont& font)
{
    m_menu->setFont(font);
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is painted separately and added, so the icon holds its own pixmap at every one of
    // these sizes.
    for (int size : {16, 22, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Shapes are laid out on a 32-unit grid and scaled, e.g. s is 0.5 at 16 pixels and 2 at
        // 64.
        const qreal s = size / 32.0;
        // The paper roll's slip with a torn edge.
        QPainterPath slip;
        slip.moveTo(7 * s, 2 * s);
        slip.lineTo(25 * s, 2 * s);
        slip.lineTo(25 * s, 28 * s);
        for (int i = 0; i < 6; ++i)
            slip.lineTo((25 - 3 * i - 1.5) * s, (i % 2 ? 28 : 30) * s);
        slip.lineTo(7 * s, 30 * s);
        slip.closeSubpath();
        // Pen widths have a floor so the lines stay visible at small sizes, e.g. 1.2 × 0.5 = 0.6
        // is raised to 1 at 16 pixels.
        p.setPen(QPen(QColor(40, 70, 120), qMax<qreal>(1, 1.2 * s)));
        p.setBrush(Qt::white);
        p.drawPath(slip);
        p.setPen(QPen(QColor(120, 140, 170), qMax<qreal>(1, s)));
        for (int y : {7, 11, 15})
            p.drawLine(QPointF(10 * s, y * s), QPointF(22 * s, y * s));
        // The tick: printed.
        p.setPen(
            QPen(QColor(30, 150, 60), qMax<qreal>(1.5, 2.6 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath tick;
        tick.moveTo(11 * s, 21 * s);
        tick.lineTo(15 * s, 25 * s);
        tick.lineTo(23 * s, 17 * s);
        p.drawPath(tick);
        // The painter is ended before the pixmap is added to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace kova
