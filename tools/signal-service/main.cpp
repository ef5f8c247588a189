// halvecor-signal-service: the reference signal service. "serve" answers the
// client's SOAP calls and serves the web pages; "admin" keeps its database.

#include "admin_cli.h"
#include "arguments.h"
#include "http_server.h"
#include "private_files.h"
#include "signal_database.h"

#include <QStringList>

#include <sodium.h>

#include <iostream>
#include <sys/stat.h>

namespace {

// Printed for help and after every usage error.
const char* const kUsage =
    "usage: halvecor-signal-service serve --db DATABASE [--listen 127.0.0.1] [--port 8080]\n"
    "                                     [--request-log FILE] [--max-connections-per-peer 256]\n"
    "       halvecor-signal-service admin --db DATABASE COMMAND\n"
    "DATABASE is a SQLite file, or postgresql://[USER@]HOST[:PORT]/NAME[?...] for a\n"
    "PostgreSQL database that several service instances share\n"
    "commands:\n"
    "  init                          create the schema\n"
    "  add-user LOGIN PASSWORD [--balance 12.50] [--account 1234567]\n"
    "  set-balance LOGIN AMOUNT\n"
    "  subscribe LOGIN ACCOUNT\n"
    "  unsubscribe LOGIN\n"
    "  publish TEXT | publish --file PATH   prints the new signal's id\n"
    "  list-signals\n";

int runServe(Arguments& arguments) {
    ServeOptions options;
    options.database = arguments.requireOption(QStringLiteral("db"));
    if (const auto address = arguments.takeOption(QStringLiteral("listen")))
        options.address = address->toStdString();
    // Port 0 is allowed and means any free port.
    if (const auto port = arguments.takeOption(QStringLiteral("port")))
        options.port = parseInteger(*port, 0, 65535, QStringLiteral("--port"));
    options.requestLog = arguments.takeOption(QStringLiteral("request-log")).value_or(QString());
    if (const auto cap = arguments.takeOption(QStringLiteral("max-connections-per-peer")))
        options.maxConnectionsPerPeer =
            parseInteger(*cap, 1, 1'000'000, QStringLiteral("--max-connections-per-peer"));
    arguments.requireEmpty();
    // A PostgreSQL location is not a file, so only a SQLite path is passed to makeDatabasePrivate.
    if (!isPostgresLocation(options.database))
        makeDatabasePrivate(options.database);
    // An empty path means no request log, so there is no folder to prepare.
    if (!options.requestLog.isEmpty())
        makePrivateFolderFor(options.requestLog);
    // Blocks until SIGTERM or SIGINT. Its exceptions reach main's handlers.
    serve(options);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Whatever the service or its admin creates is its user's alone.
    ::umask(077);
    // sodium_init returns a negative value only on failure; 0 and 1 both mean it is ready.
    if (sodium_init() < 0) {
        std::cerr << "halvecor-signal-service: libsodium cannot be initialised" << std::endl;
        return 1;
    }
    QStringList words;
    // argv[0] is skipped, and each word is decoded with the local 8-bit encoding.
    for (int i = 1; i < argc; ++i)
        words.append(QString::fromLocal8Bit(argv[i]));

    try {
        // The first word picks the mode, and the remaining words are that mode's arguments.
        const QString mode = words.isEmpty() ? QString() : words.takeFirst();
        Arguments arguments(words);
        if (mode == u"serve")
            return runServe(arguments);
        if (mode == u"admin")
            return runAdmin(arguments);
        if (mode == u"--help" || mode == u"help") {
            std::cout << kUsage;
            return 0;
        }
        // An empty mode and an unknown one are reported differently, and both print the usage
        // text.
        throw UsageError(mode.isEmpty() ? QStringLiteral("missing mode: serve or admin")
                                        : QStringLiteral("unknown mode '%1'").arg(mode));
    } catch (const UsageError& e) {
        std::cerr << "halvecor-signal-service: " << e.what() << '\n' << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "halvecor-signal-service: " << e.what() << std::endl;
        return 1;
    }
}
