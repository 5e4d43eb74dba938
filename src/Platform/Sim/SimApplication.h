#pragma once

#include "Platform/AXUIElement.h"
#include "Platform/Sim/SimDesktop.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

class Event;
class SimTerminalSession;
class SimTextModel;
class SimWorld;

// One running application of the simulated world, with its windows and accessibility tree, and its
// own behaviour for what the event system delivers to it. This kind only records (the event system
// keeps what every application received); the kinds below act as their Mac originals do.
class SimApplication {
public:
    SimApplication(SimWorld& world, SimDesktop::Application record);
    virtual ~SimApplication();
    SimApplication(const SimApplication&) = delete;
    SimApplication& operator=(const SimApplication&) = delete;

    int pid() const { return m_record.pid; }
    const SimDesktop::Application& record() const { return m_record; }
    // The application's element.
    AXUIElement element() const;

    // An event delivered to the application (on the event stream's thread).
    virtual void handle(const Event& event);

protected:
    // A window of the application with its title bar; returns the window element.
    AXUIElement addWindow(Rect frame, const QString& title);
    // The window-server number of a window element.
    std::uint32_t windowNumber(const AXUIElement& window) const;

    SimWorld& m_world;
    const SimDesktop::Application m_record;
    mutable std::recursive_mutex m_mutex;  // the behaviour's state; one event at a time
};

// An application whose focused text field edits as a Mac text field does (SimTextModel), pasting
// from and copying to the host's general pasteboard. The field's accessibility value and selected
// range follow each edit, and what the program writes into them is where the next key starts from.
class SimTextApplication : public SimApplication {
public:
    using SimApplication::SimApplication;
    ~SimTextApplication() override;
    void handle(const Event& event) override;

    // The field that keys go to now; none when nothing can be typed into.
    virtual std::optional<AXUIElement> field() const = 0;

protected:
    virtual bool multiLine() const = 0;
    // The model of one field (it keeps its undo steps and which end of the selection grows).
    SimTextModel& modelFor(const AXUIElement& field);

private:
    std::optional<AXUIElement> m_modelField;
    std::unique_ptr<SimTextModel> m_model;
};

// The text editor: one window holding one multi-line text area.
class SimTextEditor final : public SimTextApplication {
public:
    static QString defaultBundleID() { return QStringLiteral("com.apple.TextEdit"); }
    static QString defaultName() { return QStringLiteral("TextEdit"); }

    SimTextEditor(SimWorld& world, SimDesktop::Application record);
    std::optional<AXUIElement> field() const override { return m_field; }
    AXUIElement window() const { return m_window; }
    std::uint32_t windowNumber() const { return SimApplication::windowNumber(m_window); }

protected:
    bool multiLine() const override { return true; }

private:
    AXUIElement m_window;
    AXUIElement m_field;
};

// An application with one single-line field (a login form): the same editing on one line.
class SimSingleLineApplication final : public SimTextApplication {
public:
    static QString defaultBundleID() { return QStringLiteral("com.example.LoginForm"); }
    static QString defaultName() { return QStringLiteral("Login"); }

    SimSingleLineApplication(SimWorld& world, SimDesktop::Application record);
    std::optional<AXUIElement> field() const override { return m_field; }
    AXUIElement window() const { return m_window; }

protected:
    bool multiLine() const override { return false; }

private:
    AXUIElement m_window;
    AXUIElement m_field;
};

// A browser: a window with a web area. A text field exists inside it only while the page's script
// has one focused (focusField), and keys edit it then; otherwise keys do nothing. It keeps a history
// of pages, the current one being its window's title: mouse button 3 or ⌘[ goes back, button 4 or
// ⌘] forward; ⌘= and ⌘- zoom in and out one level; ⌘R reloads the page.
class SimBrowser final : public SimTextApplication {
public:
    static QString defaultBundleID() { return QStringLiteral("com.google.Chrome"); }
    static QString defaultName() { return QStringLiteral("Google Chrome"); }

    SimBrowser(SimWorld& world, SimDesktop::Application record);
    std::optional<AXUIElement> field() const override;
    void handle(const Event& event) override;

    // Opens a page as a click on a link would: the pages ahead of the current one are dropped.
    void open(const QString& page);
    // The current page (the window's title), the zoom level (0 is 100 %) and how often the page
    // was reloaded.
    QString page() const;
    int zoomLevel() const;
    int reloads() const;
    AXUIElement window() const { return m_window; }
    std::uint32_t windowNumber() const { return SimApplication::windowNumber(m_window); }
    AXUIElement webArea() const { return m_webArea; }

    // The page focuses a text field (made if it has none) holding `value`, or takes the focus away.
    AXUIElement focusField(const QString& value = {});
    void blurField();

protected:
    bool multiLine() const override { return false; }

private:
    void go(int by);

    AXUIElement m_window;
    AXUIElement m_webArea;
    std::optional<AXUIElement> m_field;
    QStringList m_history;
    int m_current = 0;
    int m_zoomLevel = 0;
    int m_reloads = 0;
};

// A terminal: keys reach the shell's line as a terminal sends them (Control+letter as control
// characters, Return as CR, Delete as DEL, arrows as escape sequences), and ⌘V sends the host
// pasteboard's text with every line feed turned into a carriage return. Opening a command file
// (runCommand) opens a new window that runs it on a real pseudo-terminal (SimTerminalSession): keys
// then go to the program of the front window, and a paste is wrapped in bracketed-paste codes only
// while that program has bracketed-paste mode on. Without a program a paste is always wrapped.
// Every byte sent is also recorded. Closing a window (its close button) hangs its program up.
class SimTerminal final : public SimApplication {
public:
    static QString defaultBundleID() { return QStringLiteral("com.apple.Terminal"); }
    static QString defaultName() { return QStringLiteral("Terminal"); }

    SimTerminal(SimWorld& world, SimDesktop::Application record);
    ~SimTerminal() override;
    void handle(const Event& event) override;

    // The bytes sent to the shell so far.
    QByteArray input() const;
    AXUIElement window() const { return m_window; }

    // Opens a new window in front that runs the program at `path`; false when it cannot start.
    bool runCommand(const QString& path);
    // The session of the front window that runs a program; none without one.
    SimTerminalSession* frontSession() const;
    // The window of a session.
    std::optional<AXUIElement> windowOf(const SimTerminalSession& session) const;
    // Every program it runs waits for input (SimTerminalSession::waitingForInput): a driver of
    // the fake clock moves it on only then, so that a real program keeps pace with it.
    bool programsWaitingForInput() const;

    // Script: how a paste reaches a program (for tests of what the program sees): as the terminal
    // does it, without the bracketed-paste codes, or character by character as typed keys.
    enum class PasteStyle { native, unbracketed, keyByKey };
    void setPasteStyle(PasteStyle style);

private:
    struct Session;
    void send(const QByteArray& bytes, bool paste);

    AXUIElement m_window;
    QByteArray m_input;
    PasteStyle m_pasteStyle = PasteStyle::native;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

// Starting an application in a world: the desktop records the launch, the application object is
// made of that record, and the world keeps it until it ends (SimDesktop::terminate). For
// SimWorld::launch and SimHost::launch.
SimDesktop::Application recordSimLaunch(SimWorld& world, const QString& bundleID, const QString& name);
void adoptSimApplication(SimWorld& world, std::shared_ptr<SimApplication> app);
template <typename App>
std::shared_ptr<App> launchSimApplication(SimWorld& world, const QString& bundleID, const QString& name)
{
    const auto record = recordSimLaunch(world, bundleID, name);
    auto app = std::make_shared<App>(world, record);
    adoptSimApplication(world, app);
    return app;
}
