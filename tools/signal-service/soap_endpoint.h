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
    // A call that checks credentials, refused without checking them.
    SoapReply refuse(const SoapRequest& call);

private:
    SoapReply reply(const SoapRequest& call, bool refuse);

    SignalOperations m_operations;
};
