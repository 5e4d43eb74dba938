#pragma once

#include <QUrl>

#include <utility>

// What rows, menus and keys ask the controller to do with one result.
class FileAction {
public:
    enum class Case {
        openWith,  // open with the application at `application()`
        open,  // open with its default application
        goToFolder,  // show its location in the open or save dialog the panel serves
        reveal,  // select it in a file manager window
        copy,  // put the file itself on the pasteboard
        copyPath,  // put its full path on the pasteboard as text
        trash,  // move it to the Trash
    };

    FileAction(Case c) : m_case(c) { }
    static FileAction openWith(QUrl application)
    {
        FileAction action(Case::openWith);
        action.m_application = std::move(application);
        return action;
    }

    Case value() const { return m_case; }
    // The application of openWith; empty for every other case.
    const QUrl& application() const { return m_application; }

    bool operator==(const FileAction&) const = default;

private:
    Case m_case;
    QUrl m_application;
};
