#pragma once
// The updater's side of the main window: the check-version button's handler, the
// question before upgrading and the updater's messages as message boxes on the
// window (in the interface language the button gave the updater), and the end of
// an upgrade leading to the window's exit question.
//
// Not part of the engine: it uses widgets. The window is reached only through the
// hooks, so this knows nothing of the window's class.

#include "update/Upgrader.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace kova {

class UpgradeWindow : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<int()> langCodePage;    // the interface language now
        std::function<QString()> infoAddress; // settings [Upgrade] InfoAddress
        std::function<QString()> publicKey;   // settings [Upgrade] PublicKey
        std::function<void()> closeForGood;   // CloseRequest 2 and the main window closed
    };

    // The boxes are children of `window` and use its font. Installs the updater's
    // end-of-upgrade handler. Must not outlive the updater.
    UpgradeWindow(Upgrader& upgrader, QWidget* window, Hooks hooks);

    // btnCheckUpgrade: the settings' address and key and the dialog language go to
    // the updater, which checks in the background; returns at once.
    void btnCheckUpgradeClick();

    // The open question ("msgUpgradeQuestion"), if any; Yes upgrades, anything else does not.
    QMessageBox* question() const { return m_question; }

private:
    void ask(const QString& caption, const QString& text);
    void showMessage(const QString& caption, const QString& text, bool warning);

    Upgrader& m_upgrader;
    QPointer<QWidget> m_window;
    Hooks m_hooks;
    QPointer<QMessageBox> m_question;
};

} // namespace kova
