#pragma once

#include "signal_operations.h"
#include "soap_wire.h"

#include <QByteArray>

#include <optional>
#include <string>

class CredentialCheck;
class SignalDatabase;

// The SOAP endpoint's answer to one call, whatever the transport.
struct SoapReply {
    int status = 200;
    std::string body;
    SignIn signIn = SignIn::NotTried;
};

// Reads a call and answers it in two steps, so that the server can hold a
// call between them (a throttled login) without holding a thread.
class SoapEndpoint {
public:
    SoapEndpoint(SignalDatabase& database, CredentialCheck& credentials);

    // The call, or the Client fault that refuses it.
    std::optional<SoapRequest> read(const QByteArray& body, SoapReply& fault) const;
    SoapReply answer(const SoapRequest& call);
    // The answer when it needs neither a password hash nor a wait for the
    // store (see SignalOperations::answerAtOnce); nothing otherwise.
    std::optional<SoapReply> answerAtOnce(const SoapRequest& call);
    // A call that checks credentials, refused without checking them.
    SoapReply refuse(const SoapRequest& call);

private:
    // The answer's reply, or the fault for its failure; nothing without an answer.
    template <typename Answer>
    std::optional<SoapReply> reply(const SoapRequest& call, Answer answer);

    SignalOperations m_operations;
};
