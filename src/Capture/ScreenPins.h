#pragma once

#include "Base/Geometry.h"
#include "Base/Locked.h"
#include "Base/Scheduler.h"
#include "Capture/CaptureMark.h"
#include "Capture/PinPicture.h"
#include "Platform/SaveChooser.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class Pasteboard;
class PinSurface;
class ScreenPinPanel;

// The pins: pictures floated on the screen, each in a frameless window of its own above ordinary
// windows and on every desktop, until the user closes it. One manager per host (shared()); it
// opens pins, keeps the list of open ones and the two registers the mouse engine reads on the
// event-tap thread (frames() and hovered()). Frames are in the window system's bottom-left
// coordinates. Main thread.
class ScreenPins {
public:
    struct Services {
        // The text in an image within the time-out, empty on failure; off the main thread
        // (default: ContentExtractor::recognizeTextInSubprocess).
        std::function<QString(const QImage&, Duration, const std::function<bool()>&)> recognizeText;
    };

    ScreenPins();
    ~ScreenPins();
    ScreenPins(const ScreenPins&) = delete;
    ScreenPins& operator=(const ScreenPins&) = delete;

    static ScreenPins& shared();

    // The pins' window numbers to their frames, and the numbers of the pins under the pointer.
    // Each is one lock; read them by copying out (read()).
    static Locked<std::map<std::uint32_t, Rect>>& frames();
    static Locked<std::set<std::uint32_t>>& hovered();

    Services services;

    // A point in Qt's global coordinates, and the pointer, in the window system's bottom-left
    // coordinates.
    static Point screenPoint(QPointF qtGlobal);
    static Point pointerLocation();

    // The open pins in opening order.
    const std::vector<ScreenPinPanel*>& windows() const { return m_windows; }

    // Opens a pin on the screen under the pointer (else the main display). With a frame it covers
    // exactly that frame at zoom 1; without one it opens at the picture's pixel size over the
    // display's backing scale, placed by PinGeometry::fit near the pointer. Copies and recognised
    // text go to `pasteboard` (the general one when none). None when there is no display.
    ScreenPinPanel* show(PinPicture picture, std::optional<Rect> frame, std::shared_ptr<Pasteboard> pasteboard);
    // Pins the general pasteboard's picture near the pointer, or explains in an alert that there
    // is none.
    void showClipboard();
    // Closes every open pin (a snapshot of the list, taken first).
    void closeAll();

    // What the pins' windows report.
    void trackFrame(ScreenPinPanel* pin);
    void windowWillClose(ScreenPinPanel* pin);

private:
    std::vector<ScreenPinPanel*> m_windows;
    bool m_closing = false;
};

// One pin's window: frameless, floating, shown without activating the program, on every desktop,
// translucent; it takes the keyboard after a click. Its whole content is the PinSurface.
class ScreenPinPanel : public QWidget {
    Q_OBJECT
    friend class ScreenPins;

public:
    // `frame` and `natural` in points (bottom-left coordinates); not shown yet.
    ScreenPinPanel(ScreenPins& manager, PinPicture picture, const Rect& frame, Size natural,
                   std::shared_ptr<Pasteboard> pasteboard);
    ~ScreenPinPanel() override;

    const PinPicture& picture() const { return m_picture; }
    Size naturalSize() const { return m_naturalSize; }
    double initialZoom() const { return m_initialZoom; }
    const std::shared_ptr<Pasteboard>& pasteboard() const { return m_pasteboard; }
    bool hasSavePanel() const { return bool(m_savePanel); }
    QWidget* editorWindow() const { return m_editorWindow.data(); }
    bool isRecognizing() const { return bool(m_ocrCancelled); }
    PinSurface* surface() const { return m_surface; }
    double zoom() const { return m_zoom; }
    bool clickThrough() const { return m_clickThrough; }
    double alphaValue() const;
    void setAlphaValue(double alpha);

    // The pin's window number, as the window server lists it (0 before it is first shown).
    std::uint32_t windowNumber() const { return m_number; }
    // The window's frame in the window system's bottom-left coordinates.
    Rect frame() const;
    void setFrame(const Rect& frame);

    void setClickThrough(bool on);
    // Zooms to `z` (within the bounds) keeping the screen point `around` (bottom-left) in place.
    void scale(double z, Point around);
    // Changes the opacity by `delta`, within 0.2 … 1.
    void adjustOpacity(double delta);
    void copyPicture();
    void recognizeText();
    void editAnnotations();
    void savePicture();
    void transformPicture(PinPicture::Transform transform);
    void replacePicture(PinPicture picture, bool swapDimensions);
    // Cancels the recognition, closes the editor and the save dialog, and closes the window.
    void close();
    // Shows `text` on the badge for `seconds` on the host's scheduler.
    void showMessage(const QString& text, double seconds);
    // The window's centre in screen coordinates.
    Point center() const;

    // The pin's keys (Mac key code and flags): true when handled.
    bool handle(std::uint16_t keyCode, std::uint64_t flags);

    // Called by the host once the window is shown.
    void attachWindow();

    // The editor's Done: the marks rendered into the picture (none: it stays), then the editor
    // closes.
    void finishEditing(const std::vector<CaptureMark>& marks);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void closeEditor();
    void giveFrontBack(std::optional<int> frontPID);
    double backingScale() const;

    ScreenPins& m_manager;
    PinPicture m_picture;
    Size m_naturalSize;
    double m_initialZoom = 1;
    std::shared_ptr<Pasteboard> m_pasteboard;
    std::shared_ptr<SaveChooser::Pending> m_savePanel;
    QPointer<QWidget> m_editorWindow;
    std::shared_ptr<Locked<bool>> m_ocrCancelled;
    PinSurface* m_surface = nullptr;
    double m_zoom = 1;
    bool m_clickThrough = false;
    // The opacity as set (the window keeps it only in 1/255 steps).
    double m_alpha = 1;
    std::uint32_t m_number = 0;
    // The manager has forgotten the pin (it closed); its window may outlive the manager.
    bool m_forgotten = false;
};
