#pragma once

#include "signal_database.h"
#include "soap_wire.h"

#include <QString>

#include <optional>
#include <stdexcept>

class CredentialCheck;

// A call the service cannot answer because of the request itself: an unknown
// operation, a missing or malformed parameter. Answered with a Client fault.
class OperationError : public std::runtime_error {
public:
    explicit OperationError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// Whether the call's credentials were checked, and how it went.
enum class SignIn { NotTried, Passed, Failed };

struct OperationAnswer {
    ResultType type = ResultType::String;
    QString value;
    SignIn signIn = SignIn::NotTried;
};

// What the five operations mean:
//   Login        1 for a known login and password, else 0;
//   CheckSignal  "-1" at zero balance, "-2" without a subscription, else the
//                next signal after lastid as "id\r\ntext", or "0" when there
//                is none (also for unknown credentials);
//   Registration 1 registered, 2 login taken, 0 refused (empty login or password);
//   CheckBalans  the balance, "12.50"; CheckAcc the subscribed account;
//                both empty for unknown credentials.
class SignalOperations {
public:
    SignalOperations(SignalDatabase& database, CredentialCheck& credentials);

    OperationAnswer answer(const SoapRequest& request);
    // The answer when it needs neither a password hash nor a wait for the
    // store: a call whose credentials passed before, or one refused for its
    // own shape. Nothing otherwise.
    std::optional<OperationAnswer> answerAtOnce(const SoapRequest& request);
    // Whether the call checks a login and password (all but Registration).
    static bool signsIn(const SoapRequest& request);
    // The answer for credentials refused without a check: what unknown
    // credentials get.
    OperationAnswer refused(const SoapRequest& request);

private:
    using Wait = SignalDatabase::Wait;

    // With Wait::Never, throws WouldWait where the store or a password hash
    // would keep the caller waiting.
    OperationAnswer answer(const SoapRequest& request, Wait wait);
    std::optional<UserRecord> signIn(const SoapRequest& request, Wait wait, SignIn& outcome);
    bool passes(const QString& login, const QString& pass, const UserRecord* user, Wait wait);
    OperationAnswer login(const SoapRequest& request, Wait wait);
    OperationAnswer checkSignal(const SoapRequest& request, Wait wait);
    OperationAnswer registration(const SoapRequest& request);
    OperationAnswer checkBalans(const SoapRequest& request, Wait wait);
    OperationAnswer checkAcc(const SoapRequest& request, Wait wait);

    SignalDatabase& m_database;
    CredentialCheck& m_credentials;
};
