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
    // Whether two windows were made by the same client connection.
    bool sameClient(Window a, Window b) const;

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
        int border = 0;  // the border's width around that rectangle
    };
    std::vector<std::optional<Geometry>> geometries(const std::vector<Window>& windows) const;

    // Windows' places in the window tree: the parent, and the children bottom to top (at most
    // `maxChildren` of them); absent where the window is gone. One round trip for them all.
    struct Tree {
        Window parent = 0;
        std::vector<Window> children;
    };
    std::vector<std::optional<Tree>> trees(const std::vector<Window>& windows, std::size_t maxChildren = 16384) const;
    // Whether windows are mapped and viewable, and whether the window manager leaves them alone
    // (override-redirect: menus, drop-downs, tooltips); absent where the window is gone.
    struct Attributes {
        bool overrideRedirect = false;
        bool viewable = false;
        bool inputOnly = false;
    };
    std::vector<std::optional<Attributes>> attributes(const std::vector<Window>& windows) const;

    // The window that holds the keyboard now (the server's answer, not a report the program has
    // yet to read); 0 for none, 1 for the window under the pointer; absent when the server does
    // not answer.
    std::optional<Window> inputFocus() const;

    // Sets a window's property to one CARDINAL (format 32), replacing what it held.
    bool setCardinal(Window window, Atom property, std::uint32_t value) const;
    // Sends a client message to the root window as a pager would.
    bool sendRootMessage(Window window, Atom type, const std::uint32_t (&data)[5]) const;
    // Puts one of the program's own windows on every desktop: sticky and "all desktops" set on a
    // window that is not mapped (to be done again before each mapping: the window manager drops
    // both at withdrawal), and asked of the root, as EWMH has it, for one that is.
    void showOnAllDesktops(Window window) const;

    // Whether a compositing manager runs on the connection's screen (the _NET_WM_CM_S<screen>
    // selection has an owner): only then can windows be translucent. Asked anew on each call.
    bool compositorRunning() const;
    // The window that owns the selection named `selection` ("CLIPBOARD", "PRIMARY"); absent when
    // nobody owns it or the server does not answer.
    std::optional<Window> selectionOwner(const QByteArray& selection) const;
    // The running window manager's name, as it announces itself (_NET_SUPPORTING_WM_CHECK, then that
    // window's _NET_WM_NAME); absent when none announces itself.
    std::optional<QString> windowManagerName() const;
    // A text property of the root window by the property's name (UTF-8 or Latin-1, bounded);
    // absent when no client has set it.
    std::optional<QString> rootText(const QByteArray& name, std::uint32_t maxLength = 4096) const;
    // Sets a text (STRING) property of the root window by the property's name.
    bool setRootText(const QByteArray& name, const QByteArray& text) const;
    // How many desktops the window manager offers (_NET_NUMBER_OF_DESKTOPS); absent when it does not say.
    std::optional<std::uint32_t> numberOfDesktops() const;

    // Pointing devices through XInput 2 (at least version 2.0): the slave pointers but the XTEST
    // one, by device id and name; a device's property by name, and setting it (type, format 8, 16
    // or 32, the items' bytes); empty or absent without the extension.
    struct PointerDevice {
        int id = 0;
        QString name;
    };
    std::vector<PointerDevice> pointerDevices() const;
    std::optional<Property> deviceProperty(int device, const QByteArray& name, std::uint32_t maxItems = 64) const;
    bool setDeviceProperty(int device, const QByteArray& name, Atom type, std::uint8_t format, const QByteArray& items) const;
    // An atom by name, made when `make` (else 0 when no client has made it).
    Atom atom(const QByteArray& name, bool make) const;
    // The core pointer's acceleration (numerator / denominator beyond `threshold` pixels).
    struct PointerControl {
        int numerator = 1, denominator = 1, threshold = 0;
        bool operator==(const PointerControl&) const = default;
    };
    std::optional<PointerControl> pointerControl() const;
    bool setPointerControl(const PointerControl& control) const;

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
        Atom clientList, clientListStacking, activeWindow, wmPid, wmName, wmState, wmStateHidden, wmStateAbove, wmDesktop,
            currentDesktop, frameExtents, windowType, typeDock, typeDesktop, opacity, utf8String, wmClass, wmNameLegacy,
            wmStateFullscreen, typeNormal, typeDialog, transientFor, normalHints, moveResizeWindow, closeWindow, changeState,
            wmStateSkipTaskbar, wmIcon, wmMoveResize;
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
