/*
 * Wraps SignalOperations so that every outcome becomes an HTTP status and a SOAP body. An answer
 * gives 200 with a response envelope. A malformed call or request gives a 500 Client fault, and
 * any other failure gives a 500 Server fault. The three ways of answering share one template and
 * differ only in which call on the operations they make.
 */
#include "soap_endpoint.h"

#include <iostream>

namespace {

// Both kinds of fault use status 500 and report the credentials as not tried.
SoapReply fault(const QString& code, const QString& message) {
    return SoapReply{500, writeSoapFault(code, message).toStdString(), SignIn::NotTried};
}

} // namespace

SoapEndpoint::SoapEndpoint(SignalDatabase& database, CredentialCheck& credentials)
    : m_operations(database, credentials) {}

std::optional<SoapRequest> SoapEndpoint::read(const QByteArray& body, SoapReply& refusal) const {
    try {
        return parseSoapRequest(body);
    } catch (const SoapRequestError& e) {
        refusal = fault(QStringLiteral("Client"), QString::fromStdString(e.what()));
        return std::nullopt;
    }
}

SoapReply SoapEndpoint::answer(const SoapRequest& call) {
    // The lambda always yields a value, so reply() returns a reply here and the dereference holds;
    // the same is true in refuse().
    return *reply(call, [&] { return std::optional(m_operations.answer(call)); });
}

std::optional<SoapReply> SoapEndpoint::answerAtOnce(const SoapRequest& call) {
    return reply(call, [&] { return m_operations.answerAtOnce(call); });
}

SoapReply SoapEndpoint::refuse(const SoapRequest& call) {
    return *reply(call, [&] { return std::optional(m_operations.refused(call)); });
}

template <typename Answer>
std::optional<SoapReply> SoapEndpoint::reply(const SoapRequest& call, Answer answer) {
    try {
        const std::optional<OperationAnswer> answered = answer();
        if (!answered)
            return std::nullopt;
        return SoapReply{200,
                         writeSoapResponse(call, answered->type, answered->value).toStdString(),
                         answered->signIn};
    } catch (const OperationError& e) {
        return fault(QStringLiteral("Client"), QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        std::cerr << "halvecor-signal-service: " << call.operation.toStdString() << ": " << e.what()
                  << std::endl;
        return fault(QStringLiteral("Server"), QStringLiteral("Internal service error"));
    }
}
