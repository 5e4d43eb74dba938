#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class QWidget;

// Modal alerts: a message, an informative text and buttons in order, the first being the default
// one and at most one marked destructive. The answer is the index of the button pressed; Escape
// (and closing the alert) answers the last button.
class Alerts {
public:
    struct Alert {
        QString message;
        QString informativeText;
        QStringList buttons;  // at least one is shown: an empty list shows a single "好"
        std::optional<int> destructiveButton;
    };

    virtual ~Alerts();
    virtual int run(const Alert& alert) = 0;
    // The alert without waiting for it: over `parent` as a sheet when one is given, else in front
    // of the program; `completion` gets the button's index on the main thread. By default the
    // alert runs at once and the completion with it.
    virtual void begin(const Alert& alert, QWidget* parent, std::function<void(int)> completion);

    // The answer for Escape: the last button's index (0 with none).
    static int escapeAnswer(const Alert& alert);
};

// A QMessageBox, modal over the window in front, the buttons in the order given.
class DialogAlerts final : public Alerts {
public:
    int run(const Alert& alert) override;
    // A QMessageBox with plain-text texts, window-modal over the parent or application-modal.
    void begin(const Alert& alert, QWidget* parent, std::function<void(int)> completion) override;
};

// A scripted alert: answers with the queued indexes in order (Escape once they run out) and
// records the alerts it was given.
class ScriptedAlerts final : public Alerts {
public:
    int run(const Alert& alert) override;
    void answer(int index) { m_answers.push_back(index); }
    const std::deque<Alert>& requests() const { return m_requests; }

private:
    std::deque<int> m_answers;
    std::deque<Alert> m_requests;
};
