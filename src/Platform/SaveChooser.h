#pragma once

#include <QString>

#include <deque>
#include <optional>

// Asking the user where to save a file: a modal dialog with a proposed name and the file's type
// (its extension, without the dot). The answer is the chosen path, with the type's extension
// added when the user left it out; absent when the user cancels.
class SaveChooser {
public:
    struct Options {
        QString prompt;   // the confirming button
        QString message;  // shown above the list
        QString proposedName;
        QString extension;  // "png"; empty: any name is kept as typed
        std::optional<QString> startingFolder;
    };

    virtual ~SaveChooser();
    std::optional<QString> chooseSave(const Options& options);

    // `path` with ".<extension>" added unless its file name already ends with it (in any case).
    static QString withExtension(const QString& path, const QString& extension);

protected:
    // The path as the user gave it.
    virtual std::optional<QString> run(const Options& options) = 0;
};

// The desktop's dialog (QFileDialog), modal over the window in front.
class DialogSaveChooser final : public SaveChooser {
protected:
    std::optional<QString> run(const Options& options) override;
};

// A scripted chooser: answers with the queued answers in order (a cancel once they run out) and
// records what it was asked.
class ScriptedSaveChooser final : public SaveChooser {
public:
    void answer(std::optional<QString> path) { m_answers.push_back(std::move(path)); }
    const std::deque<Options>& requests() const { return m_requests; }

protected:
    std::optional<QString> run(const Options& options) override;

private:
    std::deque<std::optional<QString>> m_answers;
    std::deque<Options> m_requests;
};
