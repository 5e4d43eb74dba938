#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Asking the user where to save a file: a modal dialog with a proposed name and the file's type
// (its extension, without the dot). The answer is the chosen path, with the type's extension
// added when the user left it out; absent when the user cancels.
class SaveChooser {
public:
    struct Options {
        QString prompt;  // the confirming button
        QString message;  // shown above the list
        QString proposedName;
        QString extension;  // "png"; empty: any name is kept as typed
        std::optional<QString> startingFolder;
    };

    // The dialog without waiting for it (a save panel): the proposed name, the allowed type (its
    // extension), whether new folders may be made there, the window level it floats at and the
    // window it is a sheet of, if any.
    struct Request {
        QString proposedName;
        QString extension;
        bool canCreateDirectories = true;
        std::optional<int> level;
        QWidget* parent = nullptr;
    };
    // An open dialog. Cancelling closes it as the user's cancel does; the completion then runs
    // with nothing unless it has run already.
    class Pending {
    public:
        virtual ~Pending();
        virtual void cancel() = 0;
        virtual void bringToFront() = 0;
    };
    // The completion runs once on the main thread with the chosen path (with the extension) or
    // nothing when the user cancelled.
    using Completion = std::function<void(std::optional<QString>)>;

    virtual ~SaveChooser();
    std::optional<QString> chooseSave(const Options& options);
    virtual std::shared_ptr<Pending> begin(const Request& request, Completion completion) = 0;

    // `path` with ".<extension>" added unless its file name already ends with it (in any case).
    static QString withExtension(const QString& path, const QString& extension);

protected:
    // The path as the user gave it.
    virtual std::optional<QString> run(const Options& options) = 0;
};

// The desktop's dialog (QFileDialog), modal over the window in front.
class DialogSaveChooser final : public SaveChooser {
public:
    // A non-modal QFileDialog in save mode (window-modal over the parent when given) that asks
    // before replacing a file.
    std::shared_ptr<Pending> begin(const Request& request, Completion completion) override;

protected:
    std::optional<QString> run(const Options& options) override;
};

// A scripted chooser: answers with the queued answers in order (a cancel once they run out) and
// records what it was asked.
class ScriptedSaveChooser final : public SaveChooser {
public:
    void answer(std::optional<QString> path) { m_answers.push_back(std::move(path)); }
    const std::deque<Options>& requests() const { return m_requests; }

    // The asynchronous dialogs stay open until the test answers them, oldest first.
    std::shared_ptr<Pending> begin(const Request& request, Completion completion) override;
    const std::deque<Request>& asked() const { return m_asked; }
    // How many dialogs are open now.
    int openCount() const;
    // Answers the oldest open dialog (a path, or nothing for a cancel); false when none is open.
    bool finish(std::optional<QString> path);

protected:
    std::optional<QString> run(const Options& options) override;

private:
    std::deque<std::optional<QString>> m_answers;
    std::deque<Options> m_requests;
    struct Open;
    std::deque<Request> m_asked;
    std::deque<std::shared_ptr<Open>> m_open;
};
