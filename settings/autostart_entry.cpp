/*
 * Keeps the autostart desktop file at one path. program parses the Exec key of the [Desktop Entry]
 * group back into a program, write renders a fixed entry around the program's Exec value and
 * replaces the file in one step, and remove deletes the file and syncs its directory. Exec values
 * pass through desktop_exec in both directions, so program after write gives the program back.
 */
#include "settings/autostart_entry.h"

#include "platform/private_files.h"
#include "settings/desktop_exec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");
const QString kExecKey = QStringLiteral("Exec");

// Desktop files are read by the session as the user; 0644 as is usual for them.
constexpr int kEntryMode = 0644;

// The value of the Exec key in the main group, as written after the '='.
std::optional<QString> execValue(const QString& content) {
    bool inMainGroup = false;
    // A trailing CR is dropped after splitting on LF, so files with CRLF endings read the same.
    for (const QString& rawLine : content.split(u'\n')) {
        const QString line = rawLine.endsWith(u'\r') ? rawLine.chopped(1) : rawLine;
        if (line.startsWith(u'[')) {
            // A group header switches the state, so an Exec in another group, or before the first
            // header, is ignored.
            inMainGroup = line == kGroup;
            continue;
        }
        // The key must start the line, followed by '=' after optional spaces, and the first match
        // wins. For example, "ExecPath=x" is skipped and "Exec = a b" gives "a b".
        if (!inMainGroup || !line.startsWith(kExecKey))
            continue;
        const QString rest = line.mid(kExecKey.size()).trimmed();
        if (rest.startsWith(u'='))
            return rest.mid(1).trimmed();
    }
    return std::nullopt;
}

} // namespace

AutostartEntry::AutostartEntry(QString path)
    : m_path(std::move(path)) {}

QString AutostartEntry::defaultPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/autostart/Halvecor.desktop");
}

bool AutostartEntry::exists() const {
    return !m_path.isEmpty() && QFileInfo::exists(m_path);
}

std::optional<QString> AutostartEntry::program() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    const auto exec = execValue(QString::fromUtf8(bytes));
    // A readable file without an Exec key gives an empty program rather than nothing.
    return exec ? programFromDesktopExec(*exec) : QString();
}

FileWrite AutostartEntry::write(const QString& program) const {
    // With no path, or a directory that cannot be made, a default FileWrite is returned.
    if (m_path.isEmpty() || !QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return {};
    const QString content = kGroup +
                            QStringLiteral("\n"
                                           "Type=Application\n"
                                           "Name=Halvecor\n"
                                           "Exec=") +
                            desktopExecValue(program) +
                            QStringLiteral("\n"
                                           "Icon=halvecor\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n");
    return replaceFileAtomically(m_path, content.toUtf8(), kEntryMode);
}

AutostartEntry::Removal AutostartEntry::remove() const {
    // A dangling symlink does not count as existing, yet it is still removed.
    if (!exists() && !QFileInfo(m_path).isSymLink())
        return Removal::Absent;
    if (!QFile::remove(m_path))
        return Removal::Failed;
    syncDirectory(QFileInfo(m_path).absolutePath());
    return Removal::Removed;
}
