/*
 * Helpers that read and write the settings file under a test environment's config home directly,
 * without going through the store. The writers build the {"format": 1, "values": ...} layout, and
 * the readers return either the raw bytes or the parsed "values" object for comparison.
 */
#include "tests/settings/settings_fixture.h"

#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <sys/stat.h>

namespace settings_fixture {

QString directory(const TestEnvironment& env) {
    return env.configHome() + QStringLiteral("/Halvecor");
}

QString path(const TestEnvironment& env) {
    return directory(env) + QStringLiteral("/settings.json");
}

void writeBytes(const TestEnvironment& env, const QByteArray& bytes) {
    QDir().mkpath(directory(env));
    QFile file(path(env));
    // A failed open or a short write aborts the whole test run, so no test goes on with a partial
    // fixture.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the settings fixture");
}

void writeValues(const TestEnvironment& env, const QJsonObject& values) {
    const QJsonObject root{{QStringLiteral("format"), 1}, {QStringLiteral("values"), values}};
    writeBytes(env, QJsonDocument(root).toJson());
}

QByteArray bytes(const TestEnvironment& env) {
    QFile file(path(env));
    // A missing or unreadable file reads as empty bytes, which values() then parses to an empty
    // object.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QJsonObject values(const TestEnvironment& env) {
    return QJsonDocument::fromJson(bytes(env)).object().value(QStringLiteral("values")).toObject();
}

QJsonObject entry(const QString& type, const QJsonValue& data) {
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("data"), data}};
}

int mode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type; a
    // failed stat gives -1.
    return static_cast<int>(st.st_mode & 07777);
}

} // namespace settings_fixture
