/*
 * Runs every event delivery inside a try block, so an exception from any handler on this thread
 * becomes a message for the installed handler instead of ending the program.
 */
#include "app/program/KovaApplication.h"

#include "logging/Error.h"

#include <exception>

namespace kova {

KovaApplication::KovaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KovaApplication::notify(QObject* receiver, QEvent* event)
{
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const KovaError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unknown error");
    }
    if (m_handler)
        m_handler(message);
    // The event is reported as unhandled; with no handler set, the error is dropped without a
    // trace.
    return false;
}

} // namespace kova
