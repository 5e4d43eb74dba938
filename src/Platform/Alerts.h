#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The program's one alert service (one per host: Host::current().services().service<Alerts>()). An alert is a
// message, an informative text and buttons in order, the first being the default one and at most
// one marked destructive; it may carry text fields and an accessory text. Every text is shown as
// plain text. The answer is the index of the button pressed with the texts of the fields; Escape
// (and closing the alert) answers the cancel button, else the last one.
//
// An alert runs modally (run) or without blocking (begin); with a parent window it is modal over
// that window only, without one over the whole application. Main thread.
class Alerts {
public:
    struct Field {
        QString placeholder;  // also the field's accessible name
        QString text;  // the initial text
        double width = 240;
        bool operator==(const Field&) const = default;
    };

    struct Alert {
        Alert() = default;
        Alert(QString message, QString informativeText = {}, QStringList buttons = {},
              std::optional<int> destructiveButton = std::nullopt)
            : message(std::move(message)), informativeText(std::move(informativeText)), buttons(std::move(buttons)),
              destructiveButton(destructiveButton)
        {
        }

        QString message;
        QString informativeText;
        QStringList buttons;  // at least one is shown: an empty list shows a single "好"
        std::optional<int> destructiveButton;
        std::vector<Field> fields;  // one below the other; Tab moves between them
        QString accessoryText;  // a line below the fields; none when empty
        std::optional<int> cancelButton;  // the answer to Escape; the last button when absent
        std::optional<int> level;  // the window level the alert floats at
        bool operator==(const Alert&) const = default;
    };

    struct Answer {
        int button = 0;
        QStringList fields;  // the fields' texts, in order
        bool operator==(const Answer&) const = default;
    };

    // A running alert started by begin(): cancel() closes it without calling the completion.
    class Handle {
    public:
        virtual ~Handle();
        virtual void cancel() = 0;
    };

    virtual ~Alerts();
    virtual Answer run(const Alert& alert, QWidget* parent) = 0;
    // Runs the alert modally over the application; the button's index.
    int run(const Alert& alert) { return run(alert, nullptr).button; }
    // Shows the alert and returns at once; the completion runs on the main thread with the answer.
    virtual std::shared_ptr<Handle> begin(const Alert& alert, QWidget* parent, std::function<void(Answer)> completion) = 0;

    // The answer for Escape: the cancel button, else the last button's index (0 with none).
    static int escapeAnswer(const Alert& alert);
    // The fields' initial texts.
    static QStringList initialTexts(const Alert& alert);
};

// A QMessageBox, or a small dialog when the alert has fields, with the buttons in the order given.
class DialogAlerts final : public Alerts {
public:
    using Alerts::run;
    Answer run(const Alert& alert, QWidget* parent) override;
    std::shared_ptr<Handle> begin(const Alert& alert, QWidget* parent, std::function<void(Answer)> completion) override;
};

// A scripted alert for tests: answers with the queued choices and field texts in order (Escape and
// the fields' own texts once they run out), never blocks, and records every alert with its parent.
class ScriptedAlerts final : public Alerts {
public:
    using Alerts::run;
    Answer run(const Alert& alert, QWidget* parent) override;
    // Answers on the next turn of the main queue, unless cancelled first.
    std::shared_ptr<Handle> begin(const Alert& alert, QWidget* parent, std::function<void(Answer)> completion) override;

    void answer(int index) { m_answers.push_back({index, std::nullopt}); }
    void answer(int index, QStringList fields) { m_answers.push_back({index, std::move(fields)}); }
    const std::deque<Alert>& requests() const { return m_requests; }
    const std::deque<QPointer<QWidget>>& parents() const { return m_parents; }

private:
    struct Queued {
        int index = 0;
        std::optional<QStringList> fields;
    };
    std::deque<Queued> m_answers;
    std::deque<Alert> m_requests;
    std::deque<QPointer<QWidget>> m_parents;
};
