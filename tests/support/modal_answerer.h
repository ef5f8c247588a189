#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// Answers the message boxes a test provokes. Every box that comes up modally
// is recorded (caption, text, icon) and dismissed with the next queued answer,
// or with its default button when nothing is queued. A box is answered from a
// zero-delay timer, after its own event loop has started.
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString objectName;
    };

    explicit ModalAnswerer(QObject* parent = nullptr);

    // Queues the button for the next box.
    void answerNext(QMessageBox::StandardButton button);

    // Runs the action on the next modal dialog that is not a message box (for
    // windows such as file dialogs), instead of answering it.
    void onNextDialog(std::function<void(QWidget*)> action);

    const QList<Box>& boxes() const { return m_boxes; }
    QStringList texts() const;
    void clear() { m_boxes.clear(); }

private:
    void poll();

    QTimer m_timer;
    QList<QMessageBox::StandardButton> m_answers;
    QList<std::function<void(QWidget*)>> m_dialogActions;
    QList<Box> m_boxes;
};
