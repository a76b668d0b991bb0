#pragma once
// Small makers of the window's controls: each gets its object name (the name the
// program's behaviour and its tests know it by) and, where it has one, its designed
// caption; the language switch replaces the captions later.

#include "app/window/Captions.h"
#include "i18n/Lang.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kova {

class WindowDesk;

namespace controls {

// The caption the control was designed with (simplified Chinese).
inline QString designed(const char* objectName)
{
    return CaptionFor(LangGB, objectName);
}

template <typename W> W* named(W* w, const char* objectName)
{
    w->setObjectName(QLatin1String(objectName));
    return w;
}

inline QLabel* label(const char* objectName, const QString& text, QWidget* buddy = nullptr)
{
    auto* l = named(new QLabel(text), objectName);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

inline QPushButton* button(const char* objectName)
{
    return named(new QPushButton(designed(objectName)), objectName);
}

inline QCheckBox* checkBox(const char* objectName)
{
    return named(new QCheckBox(designed(objectName)), objectName);
}

inline QPlainTextEdit* memo(const char* objectName)
{
    auto* m = named(new QPlainTextEdit, objectName);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

// A locked edit looks locked: the window's colour behind its text.
inline void repolish(QLineEdit* e)
{
    QPalette p = e->parentWidget() ? e->parentWidget()->palette() : QApplication::palette();
    if (e->isReadOnly())
        p.setColor(QPalette::Base, p.color(QPalette::Window));
    e->setPalette(p);
}

} // namespace controls

// Hands work to the window's desk on the engine's thread, queued behind whatever the
// engine is doing; calls made from the window's thread arrive in the order made.
template <typename Desk, typename F> void CallDesk(Desk& desk, F&& work)
{
    QMetaObject::invokeMethod(&desk, std::forward<F>(work), Qt::QueuedConnection);
}

} // namespace kova
