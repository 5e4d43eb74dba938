#pragma once

#include "Base/Geometry.h"
#include "Platform/EventFlags.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class CaptureCanvas;
class QKeyEvent;
class QScreen;

// The full-screen window of one display during a capture: frameless, above every other window
// (level 1000, on every desktop), covering exactly its display's frame, holding one canvas that
// fills it, and taking the keyboard when shown. It is never the program's main window; hiding
// keeps it for showing again, and gives back a cursor the canvas hid. Main thread only.
class CapturePanel : public QWidget {
    Q_OBJECT
public:
    // What the panel tells of each input event before acting on it, in the Mac's event model: a
    // press or release of a modifier key is a modifier change carrying that key's code.
    struct InputEvent {
        enum class Kind { mouseMoved, leftMouseDragged, mouseDown, mouseUp, keyDown, keyUp, flagsChanged, scrollWheel };
        Kind kind = Kind::mouseMoved;
        std::uint16_t keyCode = 0;
        EventFlags flags = 0;
        bool isRepeat = false;
        bool operator==(const InputEvent&) const = default;
    };

    // Over a Qt screen (its whole geometry); display 0.
    CapturePanel(QScreen* screen, CaptureCanvas* canvas);
    // Over one frozen display: its id, its frame in global top-left points and in the window
    // system's bottom-left points.
    CapturePanel(CaptureCanvas* canvas, std::uint32_t displayID, Rect axFrame, Rect frame);
    ~CapturePanel() override;

    CaptureCanvas* canvas() const { return m_canvas; }
    std::uint32_t displayID() const { return m_displayID; }
    const Rect& axFrame() const { return m_axFrame; }
    // The display's frame in the window system's bottom-left points.
    const Rect& frame() const { return m_frame; }

    // Shows the panel over its display and gives the canvas the keyboard.
    void present();
    // Shows the panel above every window without taking the keyboard.
    void orderFrontRegardless();
    // Takes the keyboard and comes to the front, the canvas focused.
    void makeKeyAndOrderFront();
    bool isKey() const;

    std::function<void()> onResignKey;
    std::function<void(const InputEvent&)> onInputEvent;
    // The canvas's key handling: answers whether it took the key.
    std::function<bool(QKeyEvent&)> handleKey;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void prepareWindow();
    void report(const InputEvent& event);
    bool handleInput(QEvent* event);

    QPointer<CaptureCanvas> m_canvas;
    // The key event last seen on its way to the canvas (compared by identity only).
    const QEvent* m_keyFromCanvas = nullptr;
    QPointer<QScreen> m_screen;
    std::uint32_t m_displayID = 0;
    Rect m_axFrame;
    Rect m_frame;
    bool m_hasFrame = false;
    bool m_wasKey = false;
};
