// Errors of the program's own making. The text is what the user is shown, never with a password in
// it (a connection text, a line of config.txt); the class name is what the start-up gate prints in
// front of it.
#pragma once

#include "FailureText.h"
#include "SecretText.h"

#include <QString>
#include <stdexcept>

class VolumetraError : public std::runtime_error {
public:
    explicit VolumetraError(const QString &message, const char *className = "Exception")
        : std::runtime_error(SecretText::Hidden(message).toStdString()), m_message(SecretText::Hidden(message)),
          m_className(className) {}
    const QString &message() const { return m_message; }
    const char *className() const { return m_className; }

private:
    QString m_message;
    const char *m_className;
};

// A value that does not convert, e.g. "'abc' is not a valid integer value".
class EConvertError : public VolumetraError {
public:
    explicit EConvertError(const QString &message) : VolumetraError(message, "EConvertError") {}
};

// The database refused a statement; the message is the database's own.
class EDatabaseError : public VolumetraError {
public:
    explicit EDatabaseError(const QString &message) : VolumetraError(message, "EDatabaseError") {}
};

// What an error says: the program's own message, else the error's text.
inline QString RawErrorText(const std::exception &error) {
    if (const auto *own = dynamic_cast<const VolumetraError *>(&error))
        return own->message();
    return QString::fromLocal8Bit(error.what());
}

// The text a user is shown for an unexpected error: what it means for their work and what to do,
// then what the error says.
inline QString ErrorText(const std::exception &error) { return FailureText::Explain(RawErrorText(error)); }
