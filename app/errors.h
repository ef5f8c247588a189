#pragma once

#include <QString>

#include <exception>
#include <memory>

// The base error type: every failure the program reports carries a message.
// An error may wrap the error that caused it; the user is shown the innermost
// non-empty message.
class Exception : public std::exception {
public:
    explicit Exception(QString message = {});
    Exception(QString message, const Exception& inner);
    ~Exception() override;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    const QString& message() const { return m_message; }
    const Exception* inner() const { return m_inner.get(); }

    // The message of the innermost error in the chain whose message is not empty.
    QString innermostMessage() const;

    const char* what() const noexcept override;

private:
    QString m_message;
    std::shared_ptr<const Exception> m_inner;
    QByteArray m_what;
};

// The settings store refused a read or a write.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// The settings file could not be read as a settings file.
class ESettingsFileError : public Exception {
public:
    using Exception::Exception;
};

// A text that should be a number is not one.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file could not be opened, read or written.
class EFileError : public Exception {
public:
    using Exception::Exception;
};
