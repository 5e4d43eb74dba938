#pragma once

#include "Base/Geometry.h"

#include <QIcon>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QWindow;

// The window server's list of windows on screen, as capture and snapping see it.
class WindowServer {
public:
    // The installed host's, as Host::current().windowServer() is, for code that uses this facility only.
    static WindowServer& current();

    struct WindowInfo {
        std::uint32_t number = 0;
        int ownerPID = 0;
        QString ownerName;
        // The window level: 0 for normal windows, higher for floating windows, panels and menus.
        int layer = 0;
        // In top-left coordinates (origin at the top-left corner of the primary display).
        Rect bounds;
        double alpha = 1;
        std::optional<QString> title;
        bool operator==(const WindowInfo&) const = default;
    };

    virtual ~WindowServer() = default;

    // The windows on screen, front to back.
    virtual std::vector<WindowInfo> onScreenWindows() const = 0;
    // The frontmost window on screen whose bounds hold the point (top-left coordinates), passing
    // over windows that ignore the mouse.
    virtual std::optional<WindowInfo> windowAt(Point point) const = 0;
    // The description of one window, on screen or not (bounds with the frame, so that they start at
    // the title bar's top); absent when the window server does not know the number.
    virtual std::optional<WindowInfo> windowInfo(std::uint32_t number) const
    {
        for (auto& w : onScreenWindows())
            if (w.number == number) return w;
        return std::nullopt;
    }
    // The number under which the window server lists one of the program's own windows; absent
    // for a window that is not shown.
    virtual std::optional<std::int64_t> windowNumber(const QWindow& window) const = 0;
    // The numbers of the program's own windows on screen, front to back.
    virtual std::vector<std::uint32_t> ownWindowNumbers() const = 0;
    // The number of the window that holds the keyboard as the window server has it now, which the
    // program hears of only later (X11); by default the program's focus window, as Qt last heard
    // it. Absent when no window holds it.
    virtual std::optional<std::int64_t> keyboardFocusNumber() const;
    // Whether the window server gives one of the program's windows the keyboard now: a key posted
    // now reaches it. Where the server lists no number for the window, Qt's focus window tells.
    bool holdsKeyboard(const QWindow& window) const;
    // Where the window manager moves a window dragged by its title bar itself (X11), it keeps the
    // size the window had when the move began. Gives the window that frame (top-left coordinates,
    // title bar included) and has the window manager go on moving it from `pointer`, the button
    // still down; false where windows are not moved that way or the request failed (the caller
    // sets the frame as it would otherwise).
    virtual bool setFrameDuringMove(std::uint32_t number, const Rect& frame, Point pointer)
    {
        (void)number, (void)frame, (void)pointer;
        return false;
    }
    // Ends the window manager's move of the window (one setFrameDuringMove began) where it began.
    virtual void cancelMove(std::uint32_t number) { (void)number; }
    // The window's own icon, where windows carry icons of their own (X11); null where the
    // window has none or the window server knows only applications' icons.
    virtual QIcon windowIcon(std::uint32_t number) const
    {
        (void)number;
        return {};
    }
};
