#pragma once

#include <QString>

#include <memory>

class THTTPRIO;

namespace NS_halvecor_soap {

// The signal service's port type. Every call is one HTTP exchange that blocks
// the calling thread without dispatching any event. A failure throws an
// Exception (service/soap_errors.h): ESOAPHTTPException for the transport, an
// HTTP error status or a non-SOAP answer; ERemotableException for a SOAP Fault;
// ESOAPConvertError or EXmlParseError for an answer of the wrong shape;
// EConvertError for an int result that is not a decimal integer.
class HalvecorPortType {
public:
    virtual ~HalvecorPortType() = default;
    virtual qint32 Login(const QString& login, const QString& pass) = 0;
    virtual QString CheckSignal(const QString& login, const QString& pass, qint32 lastid) = 0;
    virtual qint32 Registration(const QString& login, const QString& pass, const QString& name,
                                const QString& email, const QString& resemail, const QString& icq,
                                const QString& phone) = 0;
    virtual QString CheckBalans(const QString& login, const QString& pass) = 0;
    virtual QString CheckAcc(const QString& login, const QString& pass) = 0;
};

using HalvecorPortTypePtr = std::shared_ptr<HalvecorPortType>;

// Registers HalvecorPortType with the SOAP runtime and sets up the HTTP stack;
// once, at start-up, before any window or thread exists.
void registerPortType();

// Binds the component to the service and returns the port type on it; empty
// when the component cannot serve it (only an endpoint does: with
// useDescription the answer is empty, since descriptions are never read).
// Callers pass false, an empty address and their own component, right before
// each call. Without a component one is made and owned by the reference.
// An address whose scheme is not http or https throws ESOAPHTTPException.
HalvecorPortTypePtr GetHalvecorPortType(bool useDescription = false, const QString& address = {},
                                        THTTPRIO* client = nullptr);

// One plain GET of the endpoint on a worker thread, waited for in a nested
// event loop, so the window keeps painting and taking input. Its answer and
// any failure are ignored; a silent service ends it after the stall time-out.
void WarmUpEndpoint();

} // namespace NS_halvecor_soap
