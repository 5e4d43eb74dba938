#pragma once

#include <QImage>
#include <QtGlobal>

#include <memory>

// Paints a docked tray icon's X window itself, over Qt's connection, with requests that need no
// answer. Qt paints a window through shared memory and, before it paints that window again, waits
// for the server to have read the last picture: a round trip that wakes Qt's X event thread and
// the main thread once more on every change of an icon that changes every few seconds. Here the
// picture goes through the socket and is shown as Qt's tray backing store shows it: straight into
// a window with an alpha channel, else composited (XRender) over the tray's background, which the
// window takes from its parent.
class X11TrayPainter {
public:
    // A painter for `window` (of `width` × `height` device pixels); none where it cannot paint that
    // way (not on X11, no XRender for a window without alpha, a visual of another layout). Asks the
    // server a few questions once.
    static std::unique_ptr<X11TrayPainter> make(quintptr window, int width, int height);
    ~X11TrayPainter();
    X11TrayPainter(const X11TrayPainter&) = delete;
    X11TrayPainter& operator=(const X11TrayPainter&) = delete;

    // Shows `picture` (premultiplied ARGB of the window's size) in the window; false when it
    // cannot (another size, too large for one request), and nothing was sent.
    bool show(const QImage& picture);

private:
    struct State;
    explicit X11TrayPainter(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
};
