#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A connection of the program's own to an X server, with the window manager's standard hints.
// Events are read on the connection's own thread; requests may be made from any other thread and
// wait for their replies at most the time-out. When the connection breaks (the server went away)
// every read answers absent or empty and the break is logged once.
class X11Connection {
public:
    using Window = std::uint32_t;
    using Atom = std::uint32_t;

    // Connects to `displayName` (the DISPLAY form, ":1"); none when no server answers within the
    // time-out or it has no window manager atoms.
    static std::unique_ptr<X11Connection> open(const QString& displayName,
                                               std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool broken() const;
    Window root() const;

    // Called on the connection's thread when a property of the root window changed.
    void setRootPropertyObserver(std::function<void(Atom)> observer);

    // A property's raw value: its type, its format (8, 16 or 32) and at most `maxLength` bytes.
    struct Property {
        Atom type = 0;
        int format = 0;
        QByteArray data;
        std::vector<std::uint32_t> cardinals() const;  // format 32 only; empty otherwise
    };
    // Several properties of several windows in one round trip: result[i] belongs to requests[i];
    // absent where the window or the property does not exist.
    struct PropertyRequest {
        Window window = 0;
        Atom property = 0;
        std::uint32_t maxLength = 64 * 1024;
    };
    std::vector<std::optional<Property>> properties(const std::vector<PropertyRequest>& requests) const;
    std::optional<Property> property(Window window, Atom property, std::uint32_t maxLength = 64 * 1024) const;

    // A window's rectangle in root coordinates (without the frame); absent when it is gone.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<std::optional<Geometry>> geometries(const std::vector<Window>& windows) const;

    // A window's place in the tree: its parent and its children from the bottom of the stack to
    // the top; absent when it is gone.
    struct Tree {
        Window parent = 0;
        std::vector<Window> children;
    };
    std::vector<std::optional<Tree>> trees(const std::vector<Window>& windows) const;

    // Whether a window is shown (mapped with all its ancestors) and placed by its client past the
    // window manager (override-redirect: menus, tooltips); absent when it is gone.
    struct Attributes {
        bool viewable = false;
        bool overrideRedirect = false;
    };
    std::vector<std::optional<Attributes>> attributes(const std::vector<Window>& windows) const;

    // Sets a window's property to one CARDINAL (format 32), replacing what it held.
    bool setCardinal(Window window, Atom property, std::uint32_t value) const;
    // Sends a client message to the root window as a pager would.
    bool sendRootMessage(Window window, Atom type, const std::uint32_t (&data)[5]) const;
    // Puts one of the program's own windows on every desktop: the desktop "all" set on the window
    // for a window manager that has not taken it up yet, and asked of the root for one that has.
    void showOnAllDesktops(Window window) const;

    // Whether a compositing manager runs on the connection's screen (the _NET_WM_CM_S<screen>
    // selection has an owner): only then can windows be translucent. Asked anew on each call.
    bool compositorRunning() const;
    // The running window manager's name, as it announces itself (_NET_SUPPORTING_WM_CHECK, then that
    // window's _NET_WM_NAME); absent when none announces itself.
    std::optional<QString> windowManagerName() const;

    // Synthetic input through the XTEST extension: a key (X key code) or pointer button pressed or
    // released, or the pointer moved to a point of the root window. False when the server lacks the
    // extension or the connection is broken. Sent without waiting for an answer, in order.
    bool hasXTest() const;
    bool fakeKey(std::uint8_t keyCode, bool press) const;
    bool fakeButton(std::uint8_t button, bool press) const;
    bool fakeMotion(int x, int y) const;
    // Whether the server's keyboard map gives the key code any symbol (read once).
    bool keyHasSymbol(std::uint8_t keyCode) const;
    // Told of every key or button press and release sent through XTEST, just before it is sent (the
    // X event type and the key code or button), so that the input it causes can be known as the
    // program's own when it comes back. Any thread.
    void setFakeInputObserver(std::function<void(std::uint8_t type, std::uint8_t detail)> observer);

    // The window manager atoms used here.
    struct Atoms {
        Atom clientList, clientListStacking, activeWindow, wmPid, wmName, wmState, wmStateHidden, wmStateAbove,
            wmDesktop, currentDesktop, frameExtents, windowType, typeDock, typeDesktop, opacity, utf8String,
            wmClass, wmNameLegacy, wmStateFullscreen, typeNormal, typeDialog, transientFor, normalHints,
            moveResizeWindow, closeWindow, changeState, wmStateSkipTaskbar;
    };
    const Atoms& atoms() const { return m_atoms; }

    // UTF-8 text from another client: bounded, invalid sequences replaced, up to the first NUL.
    static QString text(const QByteArray& bytes);
    // Latin-1 (STRING) text from another client, bounded, up to the first NUL.
    static QString latin1Text(const QByteArray& bytes);

private:
    struct State;
    explicit X11Connection(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
    Atoms m_atoms{};
};
