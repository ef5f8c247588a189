/*
 * Shows modal boxes captioned with the application title, owned by the active modal window or else
 * the active window. Error boxes show the innermost non-empty message of an error chain.
 */
#include "app/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {

// The box belongs to whatever window the user is looking at, so it stays on top of it.
QWidget* boxOwner() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void showBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QString::fromLatin1(kApplicationTitle), text, QMessageBox::Ok,
                    boxOwner());
    box.setObjectName(icon == QMessageBox::Critical ? QStringLiteral("ErrorBox")
                                                    : QStringLiteral("MessageBox"));
    box.exec();
}

} // namespace

QString errorBoxText(const QString& message) {
    // Characters coded at or below the period leave the text alone: "Done!" stays, "Saved" becomes
    // "Saved.".
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ShowMessage(const QString& text) {
    showBox(QMessageBox::NoIcon, text);
}

void showErrorBox(const Exception& error) {
    showBox(QMessageBox::Critical, errorBoxText(error.innermostMessage()));
}
