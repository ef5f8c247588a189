#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class TestEnvironment;

// The settings file of a test's private home, read and written directly, to
// put values of any kind in place and to see what the store left on disk.
namespace settings_fixture {

QString directory(const TestEnvironment& env);
QString path(const TestEnvironment& env);

// Replaces the file with these bytes, creating the directory.
void writeBytes(const TestEnvironment& env, const QByteArray& bytes);
// A well-formed file holding these values ({"Name": {"type": ..., "data": ...}}).
void writeValues(const TestEnvironment& env, const QJsonObject& values);

QByteArray bytes(const TestEnvironment& env);
// The "values" object of the file as it is now.
QJsonObject values(const TestEnvironment& env);

// One value entry as the file keeps it.
QJsonObject entry(const QString& type, const QJsonValue& data);

// The permission bits of a path (0600, 0700...).
int mode(const QString& path);

} // namespace settings_fixture
