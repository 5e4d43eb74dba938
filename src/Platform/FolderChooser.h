#pragma once

#include <QString>

#include <deque>
#include <optional>

// Asking the user for one folder: a modal dialog in which folders (not files) are chosen and new
// folders can be made, with a confirming button that reads `prompt` and `message` shown above the
// list. The program is brought forward first. Absent when the user cancels.
class FolderChooser {
public:
    // A request with the folder the dialog opens on (none: the dialog's own choice) and whether
    // new folders can be made in it.
    struct Options {
        QString prompt;
        QString message;
        std::optional<QString> startingFolder;
        bool canCreateFolders = true;
    };

    virtual ~FolderChooser();
    virtual std::optional<QString> chooseFolder(const QString& prompt, const QString& message) = 0;
    // By default the two-part request, ignoring the starting folder and the flag.
    virtual std::optional<QString> chooseFolder(const Options& options);
};

// The desktop's dialog (QFileDialog).
class DialogFolderChooser final : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const QString& prompt, const QString& message) override;
    std::optional<QString> chooseFolder(const Options& options) override;
};

// A scripted chooser: answers with the queued answers in order (a cancel once they run out) and
// records what it was asked.
class ScriptedFolderChooser final : public FolderChooser {
public:
    struct Request {
        QString prompt;
        QString message;
        std::optional<QString> startingFolder;
        bool canCreateFolders = true;
    };
    std::optional<QString> chooseFolder(const QString& prompt, const QString& message) override;
    std::optional<QString> chooseFolder(const Options& options) override;
    void answer(std::optional<QString> folder) { m_answers.push_back(std::move(folder)); }
    const std::deque<Request>& requests() const { return m_requests; }

private:
    std::deque<std::optional<QString>> m_answers;
    std::deque<Request> m_requests;
};
