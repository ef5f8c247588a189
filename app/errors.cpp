/*
 * Builds chains of errors: each wrapping constructor keeps a shared copy of its cause, and what()
 * returns UTF-8 bytes of the message, cached at construction.
 */
#include "app/errors.h"

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8()) {}

Exception::Exception(QString message, const Exception& inner)
    : m_message(std::move(message))
    , m_inner(std::make_shared<const Exception>(inner))
    , m_what(m_message.toUtf8()) {}

Exception::~Exception() = default;

QString Exception::innermostMessage() const {
    QString found = m_message;
    // Walks to the chain's end, so the deepest non-empty message wins: outer "A", inner "",
    // innermost "C" gives "C".
    for (const Exception* e = m_inner.get(); e; e = e->m_inner.get()) {
        if (!e->m_message.isEmpty())
            found = e->m_message;
    }
    return found;
}

const char* Exception::what() const noexcept {
    return m_what.constData();
}
