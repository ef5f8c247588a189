/*
 * Implements the fixture's set-up, plus two free helpers: one concatenates every regular, hidden
 * or system file found under a directory tree, and the other applies the program's name and font.
 */
#include "tests/login/window_fixture.h"

#include "app/application_font.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>

bool WindowFixture::setUp(bool startService) {
    if (startService && !service.start())
        return false;
    // The windows are created only after the service has started, so a failed start leaves them
    // uncreated.
    windows.emplace();
    return true;
}

QByteArray contentsOfAllFiles(const QString& directory) {
    QByteArray all;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

void useProgramIdentity() {
    QApplication::setApplicationName(QStringLiteral("Halvecor"));
    QApplication::setFont(tahoma());
}
