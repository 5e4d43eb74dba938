#pragma once

#include "Base/Locked.h"
#include "Capture/CaptureAnnotations.h"
#include "Capture/CaptureImage.h"
#include "Capture/ScrollAssembly.h"
#include "Capture/ScrollCaptureRegion.h"
#include "Capture/ScrollCaptureSource.h"
#include "Base/Scheduler.h"
#include "Platform/Alerts.h"
#include "Platform/RawInput.h"
#include "Platform/SaveChooser.h"
#include "Shared/CaptureClipboard.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <set>
#include <variant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaptureImageViewport;
class LongCaptureEditor;
class ScrollCapturePreview;
class ScrollCaptureControls;
class ScrollCaptureStatus;

// One long capture of a screen region: the outline around the region and the control panel beside
// it while frames of the region are stitched one at a time, then the preview window of the result
// (copy, save, pin, annotate), the long-image editor and the rendering of its marks off the main
// thread. Copy, a finished save and a pin that opened end it through `onClose`, and so does
// closing the preview window or the panel's Cancel; the owner then calls close(). Main thread only.
class ScrollingCapture : public QObject {
    Q_OBJECT
public:
    // The image that copy, save and pin deliver, and its PNG.
    using Output = ScrollAssembly::Result;
    // Draws marks onto the photo and encodes the result, off the main thread; nothing on failure.
    // The flag is set when the outcome is no longer wanted.
    using Renderer = std::function<std::optional<Output>(const CaptureImage&, const std::vector<CaptureMark>&,
                                                         const Locked<bool>&)>;

    // Starts the frame stream of a region, leaving out the given window numbers; the completion
    // runs on the main thread with the source or the error.
    using SourceFactory = std::function<void(const ScrollCaptureRegion&, const std::set<std::uint32_t>&,
                                             std::function<void(std::variant<ScrollCaptureSource, ScrollStreamError>)>)>;

    ScrollingCapture(ScrollCaptureRegion region, CaptureClipboard clipboard, std::function<void()> onClose,
                     QObject* parent = nullptr);
    ~ScrollingCapture() override;

    ScrollCaptureRegion region;
    ScrollCaptureStatus* status;
    CaptureClipboard clipboard;
    std::function<void()> onClose;
    // The control panel and the outline around the region.
    QPointer<QWidget> hud;
    QPointer<QWidget> outline;
    QPointer<ScrollCaptureControls> controls;
    // The result window, while it exists.
    QPointer<QWidget> preview;
    std::shared_ptr<SaveChooser::Pending> savePanel;
    // The stitched image without marks, with its size in points.
    std::optional<CaptureImage> original;
    // The marks last accepted from the editor, with their history.
    CaptureAnnotations annotations;
    std::optional<Output> output;
    std::optional<QString> previewNotice;
    QPointer<CaptureImageViewport> viewport;
    std::function<void()> onExport;
    // The running rendering (its identity) and its cancel flag.
    std::shared_ptr<int> renderTask;
    std::shared_ptr<Locked<bool>> renderCancelled;
    bool isSaving = false;
    // The process to give the front back to when the capture ends.
    std::optional<int> originalApp;
    // The rendering of marks (the real one unless a test replaces it).
    Renderer renderer;
    std::optional<ScrollCaptureSource> source;
    std::optional<Scheduler::TimerId> finishDelay;

    // Shows outline and panel and starts sampling the frames of `makeSource`.
    void start(SourceFactory makeSource);
    // Ends sampling (once a first frame was accepted) and moves on to the result.
    void requestFinish();
    void stopSource();
    // Whether frames are being sampled.
    bool isSampling() const { return bool(m_sampling); }

    // The control panel's frame for its size beside the region (window-system coordinates); none
    // for an empty size. With `keepOffRegion` (a window system whose frames would show the panel),
    // a place over the region moves to the region's right, else its left, when there is room.
    static std::optional<Rect> placeControls(Size size, const Rect& area, const Rect& visible, bool keepOffRegion = false);

    // Shows the preview window for a stitched result.
    void present(const QImage& image, const QByteArray& png, std::optional<QString> notice);
    // Fills the preview window with the preview at a relative scroll position.
    void showOutput(double position);
    void copy();
    void save(const QByteArray& png);
    void pin();
    void edit();
    // The editor's Done: renders the marks onto the original unless they are unchanged.
    void apply(const CaptureAnnotations& edited);
    // Stops everything and closes the window; repeated calls are harmless.
    void close();

    // The preview window's content: the preview or the editor (each none otherwise).
    ScrollCapturePreview* previewView() const;
    LongCaptureEditor* editor() const;
    // The open alert over the preview, if any.
    const std::shared_ptr<Alerts::Handle>& alert() const { return m_alert; }

    // The preview window's content frame for a visible area (window-system coordinates) and its
    // minimum content size.
    static Rect previewFrame(const Rect& visible);
    static Size previewMinimumSize(const Size& content);

private:
    void placeHud();
    Rect visibleArea() const;
    void nextFrame();
    void handleFrame(ScrollFrameChannel::Event event);
    void firstFrame(const QImage& frame);
    void appended(ScrollStitcher::Progress progress, std::int64_t height);
    void streamFailed(const ScrollStreamError& error);
    void takeResult();
    void fail(const ScrollStreamError& error);
    void backFromEditor();
    void exported();
    void setContent(QWidget* content);
    void showAlert(const QString& message);

    std::shared_ptr<int> m_savePanelToken;
    // The sampling's token: set while it runs, flagged by close().
    std::shared_ptr<bool> m_sampling;
    std::shared_ptr<ScrollAssembly> m_assembly;
    std::optional<QString> m_pendingNotice;
    int m_misses = 0;
    std::shared_ptr<Alerts::Handle> m_alert;
    // Return, keypad Enter and Escape, held for the keyboard engine while frames are sampled.
    std::unique_ptr<RawInput::Claim> m_keys;
    bool m_loggedCover = false;
};
