#pragma once

#include <QString>

#include <memory>

class THTTPRIO;

namespace NS_halvecor_soap {

// The signal service's port type. Every call is synchronous; a failure throws
// (ESOAPHTTPException, ERemotableException, a converter or XML error, all of
// them Exception).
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

// Registers HalvecorPortType with the SOAP runtime; once, before any window exists.
void registerPortType();

// Binds the component to the service and returns the port type on it; empty
// when the component cannot serve it. Callers pass false, an empty address
// and their own component.
HalvecorPortTypePtr GetHalvecorPortType(bool useDescription = false, const QString& address = {},
                                        THTTPRIO* client = nullptr);

// One plain GET of the endpoint, waited for while the window keeps handling
// events; its result and any failure are ignored.
void WarmUpEndpoint();

} // namespace NS_halvecor_soap
