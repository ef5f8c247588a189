/*
 * Keeps the program key's values in settings.json under one directory. Readers parse the file
 * without a lock and take the lock only when the parse fails, to tell a file caught
 * mid-replacement from a damaged one. Writers take the lock, reread, apply the change and replace
 * the file atomically. A file that still fails to parse under the lock is renamed beside itself by
 * moveAside, which always throws, so neither read nor update goes on with damaged content.
 */
#include "settings/settings_file.h"

#include "app/errors.h"
#include "platform/file_lock.h"
#include "platform/private_files.h"
#include "settings/settings_format.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

const QString kFileName = QStringLiteral("settings.json");

QString damagedMessage(const QString& path, const QString& movedTo) {
    return QStringLiteral("Файл настроек «%1» повреждён и не может быть прочитан. "
                          "Он сохранён как «%2»; настройки сброшены к значениям по умолчанию.")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(movedTo));
}

QString damagedNotMovedMessage(const QString& path) {
    return QStringLiteral("Файл настроек «%1» повреждён и не может быть прочитан; "
                          "отложить его в сторону не удалось.")
        .arg(QDir::toNativeSeparators(path));
}

// A name beside the file that no other file has.
QString asideName(const QString& path) {
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    // QFileInfo::exists follows links, so a dangling link is checked too; the name goes on with
    // -2, -3 and so on until one is free.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

SettingsFile::SettingsFile(QString directory)
    : m_directory(std::move(directory)) {}

QString SettingsFile::defaultDirectory() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // With no config location the directory is empty, and directoryExists and createDirectory then
    // answer false.
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/Halvecor");
}

QString SettingsFile::path() const {
    return m_directory + QLatin1Char('/') + kFileName;
}

QString SettingsFile::lockPath() const {
    return path() + QStringLiteral(".lock");
}

bool SettingsFile::directoryExists() const {
    return !m_directory.isEmpty() && QFileInfo(m_directory).isDir();
}

bool SettingsFile::createDirectory() const {
    return !m_directory.isEmpty() && makePrivateDirectory(m_directory);
}

SettingsFile::Content SettingsFile::readContent() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return {QFileInfo::exists(path()) ? Content::Unreadable : Content::Missing, {}};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {Content::Unreadable, {}};
    return {Content::Present, std::move(bytes)};
}

std::optional<StoredValues> SettingsFile::read() const {
    Content content = readContent();
    if (content.state == Content::Missing)
        return StoredValues();
    if (content.state == Content::Unreadable)
        return std::nullopt;
    if (auto values = parseSettings(content.bytes))
        return values;

    // Looked at again under the lock: a writer may have replaced it meanwhile.
    const FileLock lock(lockPath());
    // Without the lock the file cannot be renamed without racing a writer, so it is reported as
    // damaged but left in place.
    if (!lock.isLocked())
        throw ESettingsFileError(damagedNotMovedMessage(path()));
    content = readContent();
    if (content.state == Content::Missing)
        return StoredValues();
    if (content.state == Content::Unreadable)
        return std::nullopt;
    if (auto values = parseSettings(content.bytes))
        return values;
    moveAside();
}

FileWrite SettingsFile::update(const std::function<bool(StoredValues&)>& change) {
    if (!createDirectory())
        return {};
    const FileLock lock(lockPath());
    if (!lock.isLocked())
        return {};
    const Content content = readContent();
    // Writing over a file that could not be read would lose its content, so the update fails
    // instead.
    if (content.state == Content::Unreadable)
        return {};
    std::optional<StoredValues> values = StoredValues();
    if (content.state == Content::Present) {
        values = parseSettings(content.bytes);
        if (!values)
            moveAside();
    }
    // values always holds here, because a failed parse has already thrown in moveAside.
    if (!change(*values))
        return FileWrite::done();
    return replaceFileAtomically(path(), serializeSettings(*values));
}

void SettingsFile::moveAside() const {
    // Called with the lock held.
    const QString aside = asideName(path());
    if (std::rename(QFile::encodeName(path()).constData(), QFile::encodeName(aside).constData()) !=
        0)
        throw ESettingsFileError(damagedNotMovedMessage(path()));
    // Flushes the directory so the rename survives a crash before the error is shown.
    syncDirectory(m_directory);
    throw ESettingsFileError(damagedMessage(path(), aside));
}
