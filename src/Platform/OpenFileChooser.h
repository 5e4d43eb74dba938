#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

// Asking the user for one file to open of given types (extensions, without the dot), in a modal
// dialog over the window in front. Absent when the user cancels, or when the file chosen is of
// none of the types.
class OpenFileChooser {
public:
    struct Options {
        QString prompt;  // the confirming button
        QString message;  // shown above the list
        QStringList extensions;  // empty: any file
        std::optional<QString> startingFolder;
    };

    virtual ~OpenFileChooser();
    std::optional<QString> chooseFile(const Options& options);

    // Whether the file name ends with ".<extension>" for one of them (in any case).
    static bool isOfType(const QString& path, const QStringList& extensions);

protected:
    virtual std::optional<QString> run(const Options& options) = 0;
};

// The desktop's dialog (QFileDialog) listing only files of the types.
class DialogOpenFileChooser final : public OpenFileChooser {
protected:
    std::optional<QString> run(const Options& options) override;
};

// A scripted chooser: answers with the queued answers in order (a cancel once they run out) and
// records what it was asked.
class ScriptedOpenFileChooser final : public OpenFileChooser {
public:
    void answer(std::optional<QString> path) { m_answers.push_back(std::move(path)); }
    const std::deque<Options>& requests() const { return m_requests; }

protected:
    std::optional<QString> run(const Options& options) override;

private:
    std::deque<std::optional<QString>> m_answers;
    std::deque<Options> m_requests;
};
