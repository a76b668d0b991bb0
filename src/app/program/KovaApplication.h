#pragma once
// The application object: catches what escapes any event handler of the window's
// thread and hands the message on (the program logs it as
// "ApplicationEvents1Exception " + message and goes on).

#include <QApplication>

#include <functional>

namespace kova {

class KovaApplication : public QApplication
{
public:
    KovaApplication(int& argc, char** argv);

    // Called with the message of every error caught; the event that raised it is dropped.
    void setErrorHandler(std::function<void(const QString&)> handler) { m_handler = std::move(handler); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<void(const QString&)> m_handler;
};

} // namespace kova
