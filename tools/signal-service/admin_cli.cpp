/*
 * Carries out the admin subcommands of the signal service. runAdmin takes the --db location and
 * the command word and makes a file database private. runCommand then opens the database and
 * passes the remaining Arguments to a per-command step. Each step takes its options, then its
 * words, and calls requireEmpty before changing the database. AdminError and DatabaseError become
 * exit status 1 with a message on stderr; UsageError passes through to the caller.
 */
#include "admin_cli.h"

#include "amount.h"
#include "arguments.h"
#include "password_hash.h"
#include "private_files.h"
#include "signal_database.h"

#include <QFile>
#include <QRegularExpression>

#include <iostream>

namespace {

// A failure the admin should read about: exit status 1.
class AdminError : public std::runtime_error {
public:
    explicit AdminError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// Every signal must read as one to the clients: its id, CR LF and some text.
constexpr qsizetype kMinSignalText = 3;

// std::endl flushes each line, so output appears at once even when stdout is a pipe.
void say(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

// "12.5" becomes 1250; "-3" or "1.234" fail parseAmount and give a UsageError quoting the text.
qint64 amount(const QString& text) {
    const std::optional<qint64> cents = parseAmount(text);
    if (!cents)
        throw UsageError(
            QStringLiteral("'%1' is not an amount such as 12.50 (no sign, up to two decimals)")
                .arg(text));
    return *cents;
}

// A login is kept exactly as typed: " bob" or "bob " is refused rather than trimmed, unlike an
// account, which is trimmed.
QString login(Arguments& arguments) {
    const QString value = arguments.takeWord(QStringLiteral("LOGIN"));
    if (value.trimmed().isEmpty() || value.trimmed() != value)
        throw UsageError(QStringLiteral("a login must be non-empty, without spaces at its ends"));
    return value;
}

QString account(Arguments& arguments) {
    const QString value = arguments.takeWord(QStringLiteral("ACCOUNT"));
    if (value.trimmed().isEmpty())
        throw UsageError(QStringLiteral("an account must not be empty"));
    return value.trimmed();
}

// Turns the false a database setter returns for an unknown login into an AdminError.
void requireUser(bool found, const QString& name) {
    if (!found)
        throw AdminError(QStringLiteral("no user '%1'").arg(name));
}

// Clients split a signal at CR LF, whatever the text came with.
QString signalText(QString text) {
    // CR LF first, then any lone CR, becomes LF, so all line ends agree before trailing ones are
    // dropped and every LF becomes CR LF; e.g. "7\rBuy\n\n" ends as "7\r\nBuy".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    while (text.endsWith(u'\n'))
        text.chop(1);
    text.replace(u'\n', QStringLiteral("\r\n"));
    // Only the ends are trimmed, so inner CR LF pairs count: "a\r\nb" has four characters and
    // passes, while "ab" fails.
    if (text.trimmed().size() < kMinSignalText)
        throw UsageError(
            QStringLiteral("a signal needs at least %1 characters of text").arg(kMinSignalText));
    return text;
}

QString readSignalFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AdminError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // The bytes are decoded as UTF-8 whatever the file holds.
    return QString::fromUtf8(file.readAll());
}

void addUser(SignalDatabase& database, Arguments& arguments) {
    NewUser user;
    // Options are taken before the words, because takeWord refuses a leading word that starts with
    // --.
    if (const auto balance = arguments.takeOption(QStringLiteral("balance")))
        user.balanceCents = amount(*balance);
    if (const auto subscribed = arguments.takeOption(QStringLiteral("account"))) {
        if (subscribed->trimmed().isEmpty())
            throw UsageError(QStringLiteral("an account must not be empty"));
        user.account = subscribed->trimmed();
    }
    user.login = login(arguments);
    const QString password = arguments.takeWord(QStringLiteral("PASSWORD"));
    arguments.requireEmpty();
    if (password.isEmpty())
        throw UsageError(QStringLiteral("a password must not be empty"));
    // The early findUser check gives the message before hashing; a false from addUser is reported
    // the same way.
    if (database.findUser(user.login))
        throw AdminError(QStringLiteral("the login '%1' is already taken").arg(user.login));
    user.passwordHash = hashPassword(password);
    if (!database.addUser(user))
        throw AdminError(QStringLiteral("the login '%1' is already taken").arg(user.login));
    say(QStringLiteral("added user %1").arg(user.login));
}

void publish(SignalDatabase& database, Arguments& arguments) {
    const std::optional<QString> file = arguments.takeOption(QStringLiteral("file"));
    // With --file, no TEXT word is taken, so a stray word then fails requireEmpty.
    const QString text = file ? readSignalFile(*file) : arguments.takeWord(QStringLiteral("TEXT"));
    arguments.requireEmpty();
    // The id that publishSignal returns is the only output.
    say(QString::number(database.publishSignal(signalText(text))));
}

void listSignals(SignalDatabase& database, Arguments& arguments) {
    arguments.requireEmpty();
    for (const SignalRecord& signal : database.allSignals()) {
        QString shown = signal.text;
        // CR LF shows as a literal \n, so each signal stays on one tab-separated line.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
        say(QStringLiteral("%1\t%2\t%3")
                .arg(QString::number(signal.id), signal.publishedAt, shown));
    }
}

int runCommand(const QString& path, const QString& command, Arguments& arguments) {
    // init is handled before the known-command check and opens with CreateIfMissing; every other
    // command needs an existing database with its schema.
    if (command == u"init") {
        arguments.requireEmpty();
        if (!isPostgresLocation(path))
            makePrivateFolderFor(path);
        openSignalDatabase(path, SignalDatabase::Open::CreateIfMissing)->createSchema();
        say(QStringLiteral("initialised %1").arg(displayLocation(path)));
        return 0;
    }

    // Checked before opening, so an unknown command gives a UsageError without opening the
    // database.
    const QStringList known = {QStringLiteral("add-user"),  QStringLiteral("set-balance"),
                               QStringLiteral("subscribe"), QStringLiteral("unsubscribe"),
                               QStringLiteral("publish"),   QStringLiteral("list-signals")};
    if (!known.contains(command))
        throw UsageError(QStringLiteral("unknown admin command '%1'").arg(command));

    // The unique_ptr keeps the database open until runCommand returns, including when a step
    // throws.
    const std::unique_ptr<SignalDatabase> opened =
        openSignalDatabase(path, SignalDatabase::Open::MustExist);
    SignalDatabase& database = *opened;
    database.requireSchema();
    if (command == u"add-user") {
        addUser(database, arguments);
    } else if (command == u"set-balance") {
        const QString name = login(arguments);
        const qint64 cents = amount(arguments.takeWord(QStringLiteral("AMOUNT")));
        arguments.requireEmpty();
        requireUser(database.setBalance(name, cents), name);
    } else if (command == u"subscribe") {
        const QString name = login(arguments);
        const QString subscribed = account(arguments);
        arguments.requireEmpty();
        requireUser(database.setAccount(name, subscribed), name);
    } else if (command == u"unsubscribe") {
        const QString name = login(arguments);
        arguments.requireEmpty();
        // std::nullopt clears the user's account.
        requireUser(database.setAccount(name, std::nullopt), name);
    } else if (command == u"publish") {
        publish(database, arguments);
    } else {
        // Only list-signals can reach this branch, since known was checked above.
        listSignals(database, arguments);
    }
    return 0;
}

} // namespace

int runAdmin(Arguments& arguments) {
    // takeOption searches the whole list, so --db may stand anywhere; the command is then the
    // first remaining word.
    const QString path = arguments.requireOption(QStringLiteral("db"));
    const QString command = arguments.takeWord(QStringLiteral("admin command"));
    try {
        // Runs for every command, init included, before the database is opened.
        if (!isPostgresLocation(path))
            makeDatabasePrivate(path);
        return runCommand(path, command, arguments);
    } catch (const AdminError& e) {
        std::cerr << "halvecor-signal-service: " << e.what() << std::endl;
        return 1;
    } catch (const DatabaseError& e) {
        std::cerr << "halvecor-signal-service: " << e.what() << std::endl;
        return 1;
    }
}
