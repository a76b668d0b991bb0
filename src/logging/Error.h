#pragma once
// Errors that end an operation. They are caught by the engine's handler wrapper,
// which logs "ApplicationEvents1Exception " + message and lets the program go on.

#include <QString>

#include <stdexcept>

namespace kova {

class KovaError : public std::runtime_error
{
public:
    explicit KovaError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A text that cannot be converted (a malformed "\u" escape, a bad number).
class ConversionError : public KovaError
{
public:
    using KovaError::KovaError;
};

} // namespace kova
