#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

// Asking the user for installed applications, several at once, in a modal dialog over the window
// in front. The answer is the locations chosen (empty when the user cancels); the workspace tells
// the identifier of each (Workspace::applicationIdentifier()).
class ApplicationChooser {
public:
    struct Options {
        QString prompt;  // the confirming button
        QString message;  // shown above the list
    };

    virtual ~ApplicationChooser();
    virtual std::vector<QString> chooseApplications(const Options& options) = 0;
};

// A file dialog over the desktop's applications folders (each data folder's applications/),
// showing their desktop entries.
class DialogApplicationChooser final : public ApplicationChooser {
public:
    // The applications folders of the environment's data folders.
    DialogApplicationChooser();
    explicit DialogApplicationChooser(QStringList applicationFolders);
    std::vector<QString> chooseApplications(const Options& options) override;

private:
    QStringList m_folders;
};

// A scripted chooser: answers with the queued answers in order (a cancel once they run out) and
// records what it was asked. `offer()` sets the applications it lists (a simulated open panel
// over the simulated applications); an answer naming one not listed is left out of the answer.
class ScriptedApplicationChooser final : public ApplicationChooser {
public:
    std::vector<QString> chooseApplications(const Options& options) override;
    void offer(std::optional<QStringList> locations) { m_offered = std::move(locations); }
    void answer(std::vector<QString> locations) { m_answers.push_back(std::move(locations)); }
    const std::deque<Options>& requests() const { return m_requests; }

private:
    std::optional<QStringList> m_offered;  // none: every answer is taken as given
    std::deque<std::vector<QString>> m_answers;
    std::deque<Options> m_requests;
};
