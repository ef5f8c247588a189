#pragma once

#include "app/messages.h"

#include <QDialog>

#include <optional>
#include <utility>

// A modal window whose buttons wait for the service in nested event loops
// (the endpoint warm-up). Inside such a wait the user may press again or ask
// the window to close. A close asked for while a press runs - title-bar
// button, Alt+F4, a cancel button or the press itself - is remembered and
// carried out when the outermost press has returned, so a handler never finds
// its window gone from under it. Escape closes nothing: these windows have no
// cancel key.
class PressDialog : public QDialog {
    Q_OBJECT
public:
    explicit PressDialog(QWidget* parent = nullptr);
    ~PressDialog() override;

    void done(int result) override;

protected:
    // Runs one press of a button: the handler's body, guarded.
    template <typename Body> void press(Body&& body) {
        ++m_pressDepth;
        guarded(std::forward<Body>(body));
        --m_pressDepth;
        closeIfAsked();
    }

    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeIfAsked();

    int m_pressDepth = 0;
    std::optional<int> m_pendingResult;
};
