/*
 * Shows the updater's question and messages as message boxes on the main window and passes the
 * user's answer back to the updater. The constructor connects the updater's askUpgrade and
 * showMessage signals to the two handlers and installs the end-of-upgrade handler, so this object
 * has to exist before a check emits anything. The button handler reads the address, key and
 * language through the hooks at the moment of the click, so a changed setting counts from the next
 * click on.
 */
#include "update/ui/UpgradeWindow.h"

#include "update/FileSwap.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace kova {

UpgradeWindow::UpgradeWindow(Upgrader& upgrader, QWidget* window, Hooks hooks)
    : m_upgrader(upgrader), m_window(window), m_hooks(std::move(hooks))
{
    connect(&m_upgrader, &Upgrader::askUpgrade, this, &UpgradeWindow::ask);
    connect(&m_upgrader, &Upgrader::showMessage, this, &UpgradeWindow::showMessage);
    m_upgrader.setEndUpgradeHandler(
        [this](bool& restartNow) { AutoUpgraderPro1EndUpgrade(restartNow, m_hooks.closeForGood); });
}

void UpgradeWindow::btnCheckUpgradeClick()
{
    // A hook may be empty; then an empty address or key, or language 0, goes to the updater.
    m_upgrader.btnCheckUpgradeClick(m_hooks.infoAddress ? m_hooks.infoAddress() : QString(),
                                    m_hooks.publicKey ? m_hooks.publicKey() : QString(),
                                    m_hooks.langCodePage ? m_hooks.langCodePage() : 0);
}

void UpgradeWindow::ask(const QString& caption, const QString& text)
{
    // Window-modal but not blocking: the window and the engine keep working while
    // the question waits for its answer.
    auto* box =
        new QMessageBox(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, m_window);
    box->setObjectName(QStringLiteral("msgUpgradeQuestion"));
    // The box deletes itself once closed; m_question is a QPointer, so question() then returns
    // null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setDefaultButton(QMessageBox::No);
    if (m_window)
        box->setFont(m_window->font());
    m_question = box;
    // The answer is sent when the box finishes, however it was closed; only the Yes button counts
    // as yes.
    connect(box, &QMessageBox::finished, this, [this, box] {
        const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
        m_upgrader.answerUpgrade(yes);
    });
    box->open();
}

void UpgradeWindow::showMessage(const QString& caption, const QString& text, bool warning)
{
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, caption, text,
                                QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("msgUpgradeMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (m_window)
        box->setFont(m_window->font());
    box->open();
}

} // namespace kova
