/*
 * Turns a parsed SOAP call into the value of its answer, dispatching on the operation's name. Each
 * operation that signs in reads login and pass, fetches the user from the store and asks the
 * credential check, then records how that went in the answer's signIn field. The same paths run in
 * two modes. With Wait::AsNeeded they may block on the store or on a password hash. With
 * Wait::Never any such wait surfaces as WouldWait, which answerAtOnce turns into no answer so the
 * caller can retry where blocking is allowed.
 */
#include "signal_operations.h"

#include "amount.h"
#include "password_hash.h"

namespace {

// Only an absent parameter throws; an empty value is returned as it is, and the callers decide
// what emptiness means.
QString parameter(const SoapRequest& request, const QString& name) {
    const auto found = request.parameters.constFind(name);
    if (found == request.parameters.constEnd())
        throw OperationError(
            QStringLiteral("Missing parameter '%1' of %2").arg(name, request.operation));
    return *found;
}

// Whitespace around the value is trimmed, so " 42 " gives 42. "4x", an empty value or one beyond
// 32 bits makes toInt report failure and throws OperationError.
qint32 intParameter(const SoapRequest& request, const QString& name) {
    const QString text = parameter(request, name).trimmed();
    bool ok = false;
    const qint32 value = text.toInt(&ok, 10);
    if (!ok)
        throw OperationError(QStringLiteral("Parameter '%1' of %2 is not an integer: '%3'")
                                 .arg(name, request.operation, text));
    return value;
}

// Answers that checked no credentials keep NotTried.
OperationAnswer text(const QString& value, SignIn outcome = SignIn::NotTried) {
    return {ResultType::String, value, outcome};
}

// Int answers start as NotTried; login() sets the outcome afterwards.
OperationAnswer number(int value) {
    return {ResultType::Int, QString::number(value)};
}

} // namespace

SignalOperations::SignalOperations(SignalDatabase& database, CredentialCheck& credentials)
    : m_database(database)
    , m_credentials(credentials) {}

OperationAnswer SignalOperations::answer(const SoapRequest& request) {
    return answer(request, Wait::AsNeeded);
}

std::optional<OperationAnswer> SignalOperations::answerAtOnce(const SoapRequest& request) {
    if (request.operation == u"Registration")
        return std::nullopt; // hashes the new password
    try {
        // WouldWait may come from the store's read or from passes().
        return answer(request, Wait::Never);
    } catch (const WouldWait&) {
        return std::nullopt;
    }
}

OperationAnswer SignalOperations::answer(const SoapRequest& request, Wait wait) {
    const QString& operation = request.operation;
    if (operation == u"Login")
        return login(request, wait);
    if (operation == u"CheckSignal")
        return checkSignal(request, wait);
    if (operation == u"Registration")
        return registration(request);
    if (operation == u"CheckBalans")
        return checkBalans(request, wait);
    if (operation == u"CheckAcc")
        return checkAcc(request, wait);
    // An unknown name becomes a Client fault through OperationError.
    throw OperationError(QStringLiteral("Unknown operation '%1'").arg(operation));
}

bool SignalOperations::signsIn(const SoapRequest& request) {
    const QString& operation = request.operation;
    return operation == u"Login" || operation == u"CheckSignal" || operation == u"CheckBalans" ||
           operation == u"CheckAcc";
}

OperationAnswer SignalOperations::refused(const SoapRequest& request) {
    // The same parameters are required as for a checked call.
    parameter(request, QStringLiteral("login"));
    parameter(request, QStringLiteral("pass"));
    // Each value equals what unknown credentials get on the checked path: Login 0 as an int,
    // CheckSignal "0", and an empty string for every other operation.
    if (request.operation == u"Login")
        return {ResultType::Int, QStringLiteral("0"), SignIn::Failed};
    if (request.operation == u"CheckSignal") {
        intParameter(request, QStringLiteral("lastid"));
        return text(QStringLiteral("0"), SignIn::Failed);
    }
    return text(QString(), SignIn::Failed);
}

bool SignalOperations::passes(const QString& login, const QString& pass, const UserRecord* user,
                              Wait wait) {
    // Without waiting, only a pair the credential check already remembers for this login passes.
    // An unknown user or an unremembered password throws instead of failing, so every refusal is
    // decided on the path that may wait.
    if (wait == Wait::Never) {
        if (user && m_credentials.remembered(login, user->passwordHash, pass))
            return true;
        throw WouldWait("the password needs a hash");
    }
    // An unknown login still goes through the credential check, with the password alone.
    return user ? m_credentials.verify(login, user->passwordHash, pass)
                : m_credentials.verifyUnknown(pass);
}

std::optional<UserRecord> SignalOperations::signIn(const SoapRequest& request, Wait wait,
                                                   SignIn& outcome) {
    const QString login = parameter(request, QStringLiteral("login"));
    const QString pass = parameter(request, QStringLiteral("pass"));
    // The user is read before the check; under Wait::Never the store may throw WouldWait here.
    std::optional<UserRecord> user = m_database.findUser(login, wait);
    const bool passed = passes(login, pass, user ? &*user : nullptr, wait);
    outcome = passed ? SignIn::Passed : SignIn::Failed;
    if (!passed)
        return std::nullopt;
    return user;
}

OperationAnswer SignalOperations::login(const SoapRequest& request, Wait wait) {
    SignIn outcome = SignIn::NotTried;
    // number() leaves signIn as NotTried, so the outcome is copied in afterwards.
    OperationAnswer answer = number(signIn(request, wait, outcome) ? 1 : 0);
    answer.signIn = outcome;
    return answer;
}

OperationAnswer SignalOperations::checkSignal(const SoapRequest& request, Wait wait) {
    // lastid is parsed before the credentials are looked at, so a malformed lastid is a Client
    // fault even with wrong credentials.
    const qint32 lastId = intParameter(request, QStringLiteral("lastid"));
    const QString login = parameter(request, QStringLiteral("login"));
    const QString pass = parameter(request, QStringLiteral("pass"));
    // One read yields both the user and the next signal; an unknown login gives nothing, and
    // passes() receives null for it.
    const std::optional<Subscriber> found = m_database.findSubscriber(login, lastId, wait);
    if (!passes(login, pass, found ? &found->user : nullptr, wait))
        return text(QStringLiteral("0"), SignIn::Failed);
    const UserRecord& user = found->user;
    // The balance is checked before the account. A user with zero or a negative balance gets "-1"
    // even with an account set.
    if (user.balanceCents <= 0)
        return text(QStringLiteral("-1"), SignIn::Passed);
    // An absent account and an empty one both mean no subscription.
    if (!user.account || user.account->isEmpty())
        return text(QStringLiteral("-2"), SignIn::Passed);
    if (!found->next)
        return text(QStringLiteral("0"), SignIn::Passed);
    // For example signal 7 with text "BUY" after lastid 5 gives "7\r\nBUY".
    return text(QString::number(found->next->id) + u"\r\n" + found->next->text, SignIn::Passed);
}

OperationAnswer SignalOperations::registration(const SoapRequest& request) {
    NewUser user;
    // Only the login is trimmed: " bob " registers as "bob", while the password is kept byte for
    // byte. A login of only spaces is refused with 0.
    user.login = parameter(request, QStringLiteral("login")).trimmed();
    const QString pass = parameter(request, QStringLiteral("pass"));
    user.name = parameter(request, QStringLiteral("name"));
    user.email = parameter(request, QStringLiteral("email"));
    user.resemail = parameter(request, QStringLiteral("resemail"));
    user.icq = parameter(request, QStringLiteral("icq"));
    user.phone = parameter(request, QStringLiteral("phone"));
    if (user.login.isEmpty() || pass.isEmpty())
        return number(0);
    // The check beforehand spares a password hash for a login already taken.
    if (m_database.findUser(user.login))
        return number(2);
    user.passwordHash = hashPassword(pass);
    // Two registrations of one login at once: the database keeps the first.
    return number(m_database.addUser(user) ? 1 : 2);
}

OperationAnswer SignalOperations::checkBalans(const SoapRequest& request, Wait wait) {
    SignIn outcome = SignIn::NotTried;
    const std::optional<UserRecord> user = signIn(request, wait, outcome);
    return text(user ? formatAmount(user->balanceCents) : QString(), outcome);
}

OperationAnswer SignalOperations::checkAcc(const SoapRequest& request, Wait wait) {
    SignIn outcome = SignIn::NotTried;
    const std::optional<UserRecord> user = signIn(request, wait, outcome);
    // A signed-in user without an account also gets an empty string; only the signIn outcome tells
    // that apart from unknown credentials.
    return text(user ? user->account.value_or(QString()) : QString(), outcome);
}
