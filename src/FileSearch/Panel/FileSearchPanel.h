#pragma once

#include "Base/Geometry.h"
#include "Base/Scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

// The search panel's window: frameless, floating at the level of pop-up menus above normal windows,
// out of the task bar, on every virtual desktop, with a transparent background (on a compositing
// desktop) and no shadow of its own; kept when closed. It takes the keyboard when shown (the application in front stays the
// front application) and hands it back when hidden. It has no title bar: the grip and the resize
// handle of its view start drags (`handleDrag`), which the panel carries out itself. Frames are in
// the window system's coordinates (origin at the bottom-left corner of the primary display).
// Main thread only.
//
// X11 has no counterpart of a window that is an auxiliary of full-screen spaces or that window
// cycling skips: the panel is a tool window, which window managers already leave out of their
// cycling, and nothing more is stated.
class PanelKeyStatus;

class FileSearchPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int initialWidth = 640;
    static constexpr int initialHeight = 80;
    // How long the keyboard may be gone from every window of the program before the panel counts
    // as no longer key (seconds): X11 reports no focus for a moment while the window manager
    // settles it.
    static constexpr double focusLossGrace = 0.5;

    // A drag of the grip or the resize handle.
    struct HandleDrag {
        Point pointer;  // where the mouse went down, in screen coordinates
        Rect frame;  // the panel's frame then
        std::optional<Rect> resizeArea;  // a resize: the area the frame stays in; none: a move
        std::function<void()> onRelease;
    };

    FileSearchPanel();
    ~FileSearchPanel() override;

    // Run after the panel stopped being the key window.
    std::function<void()> onResignKey;
    // Run when a drag ended, with whether the frame now differs from the frame at its start.
    std::function<void(bool changed)> onHandleDragEnded;
    std::optional<HandleDrag> handleDrag;
    bool lastHandleDragWasResize = false;

    bool canBecomeKey() const { return true; }
    bool canBecomeMain() const { return false; }
    bool isKey() const;
    // makeKeyAndOrderFront() when the panel takes the keyboard back from a panel it hosted: for the
    // grace that follows, a focus handed to another of the program's windows (an X11 window
    // manager's own choice for the window that went) is asked back, and the panel resigns only
    // when the focus is still elsewhere at its end.
    void takeKeyBack();
    // Stops asking for the keyboard back (another of the program's windows takes it on purpose):
    // that window's report is no window manager's choice either.
    void stopTakingKeyBack();

    // Shows the panel in front and gives it the keyboard.
    void makeKeyAndOrderFront();
    // Hides the panel, keeping it.
    void orderOut();

    // The frame in screen coordinates, and setting it (Qt rounds to whole pixels; the frame given
    // is what frame() answers while Qt keeps it).
    Rect frame() const;
    void setFrame(const Rect& frame, bool display = true);
    // The visible frame of the screen showing the panel; none when it is on no screen.
    std::optional<Rect> screenVisibleFrame() const;

    // Ends the drag in progress, if any.
    void endHandleDrag();
    // The routing of one event while a drag is in progress: true when the panel consumed it.
    bool sendEvent(QEvent* event);

    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return m_content; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Where no compositing manager runs, the window's shape follows what its content draws: asked
    // for after each change of the content's geometry or look, done once the change is laid out.
    Q_SLOT void scheduleShape();
    void updateShape();
    QRegion drawnRegion();
    bool m_shapeScheduled = false;
    // What the panel's key status treats otherwise than PanelKeyStatus does: every menu keeps the
    // panel key (when it takes the focus, and when it holds it as a wait for the focus ends), and
    // while the panel takes the keyboard back another window of the program is asked back.
    bool answersFocus(QWindow* window, bool ours);

    // Within the grace of takeKeyBack().
    bool m_reclaiming = false;
    int m_reclaimToken = 0;
    Rect m_frame;
    QRect m_frameInQt;
    QPointer<QWidget> m_content;
    std::unique_ptr<PanelKeyStatus> m_key;
};
