#pragma once

#include "Base/Geometry.h"
#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Capture/CaptureAXProbe.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureHistorySnapshot.h"
#include "Capture/CaptureImage.h"
#include "Capture/CaptureLoupe.h"
#include "Capture/CapturePanel.h"
#include "Capture/CaptureSizePreset.h"
#include "Capture/CaptureWindowSnapshot.h"
#include "Capture/FrozenScreen.h"
#include "Capture/ScrollingCapture.h"
#include "Platform/Alerts.h"
#include "Platform/SaveChooser.h"
#include "Shared/CaptureClipboard.h"
#include "Shared/CaptureMode.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class Pasteboard;
class PasteboardItem;
class QWidget;
class UserDefaults;
namespace ScreenCaptureControllerDetail {
class NoticeWindow;
}

// One screen capture at a time: freezes every display, covers each with a capture panel holding a
// canvas, wires the canvas's callbacks, and ends the session through one of its outputs (copy,
// text recognition, colour copy, pin, save). Keeps the past captures and selections of the
// program's run for later recall. Main thread only; background work hands back with
// MainQueue::async and is dropped when the session it began in has ended.
class ScreenCaptureController : public QObject {
    Q_OBJECT
public:
    // The services the controller calls; an empty one gets its default.
    using FreezeCompletion = std::function<void(FrozenScreen::Result)>;
    struct Services {
        // Freezes every display (default: FrozenScreen::captureAll without the program's own
        // capture surfaces). The completion runs on the main thread.
        std::function<void(FreezeCompletion)> freeze;
        // The pointer in global bottom-left points (default: the host's pointer).
        std::function<Point()> mouseLocation;
        // Moves the pointer to a global bottom-left point; 0 or the window system's error.
        std::function<int(Point)> warpPointer;
        // The store of the four capture options (default: the host's standard defaults).
        UserDefaults* colorDefaults = nullptr;
        // Pane and control rectangles in a window's part of a photo, off the main thread (default:
        // CaptureVisualRegions::detect).
        std::function<std::vector<Rect>(const CaptureImage&, const Rect&)> detectVisualRegions;
        // Releases open menus; the answer (true when something was released) on the main thread.
        std::function<void(std::function<void(bool)>)> releaseMenuInput;
        // The folder of direct saves, if one is configured.
        std::function<std::optional<QString>()> defaultSaveDirectory;
        // The text in an image within the time-out, empty on failure; off the main thread
        // (default: ContentExtractor::recognizeTextInSubprocess).
        std::function<QString(const QImage&, Duration, const std::function<bool()>&)> recognizeText;
        // Pins a rendered capture over a frame (global bottom-left points) with the pasteboard its
        // copies go to; true when a pin window resulted (default: no pins, false).
        std::function<bool(const QImage&, const QByteArray&, const Rect&, std::shared_ptr<Pasteboard>)> showPin;
        // Runs between the look-up of a free file name and the write of a direct save (tests).
        std::function<void(const QString&)> beforeDirectWrite;
        // Starts the frame stream of a scrolling capture's region (default:
        // ScrollCaptureSource::stream over the host's screen capture).
        ScrollingCapture::SourceFactory makeScrollSource;
    };

    explicit ScreenCaptureController(CaptureClipboard clipboard);
    ScreenCaptureController(CaptureClipboard clipboard, Services services);
    ~ScreenCaptureController() override;

    // --- Session (state, start, panels, notice) --------------------------------------------------
    void start(CaptureMode mode, bool fromMenu);
    void addPanel(const FrozenScreen& screen, CaptureMode mode, bool canRestore, double keyboardCursorScale);
    void showPanels(CaptureCanvas* focusing);
    void hidePanels();
    void cancel();
    void cancelScreenBoundCapture();
    CapturePanel* panel(Point at) const;
    void toast(const QString& text);
    static std::set<std::uint32_t> excludedSurfaceWindowIDs();

    // --- Outputs ---------------------------------------------------------------------------------
    std::optional<QImage> output(CaptureCanvas* canvas);
    void copy(CaptureCanvas* canvas);
    void copyText(CaptureCanvas* canvas);
    void copyColor();
    bool write(const PasteboardItem& item);
    void pin(CaptureCanvas* canvas);
    // Hands a plain rectangular selection to a scrolling capture.
    void scrollCapture(CaptureCanvas* canvas);
    // The running scrolling capture, if any.
    ScrollingCapture* scrolling() const { return m_scrolling.data(); }
    // The shell's finish command: asks the running scrolling capture to finish.
    void requestScrollingFinish();

    // --- Saving ----------------------------------------------------------------------------------
    void save(CaptureCanvas* canvas, bool forcePrompt);
    // The first free name in the folder: base name, then " (2)" … " (999)", then "-" and six
    // hexadecimal digits of a new UUID (not looked up).
    static QString uniqueSaveURL(const QString& folder, const QString& baseName);

    // --- History and regions ---------------------------------------------------------------------
    std::optional<CaptureRegionMemory> regionMemory(CaptureCanvas* canvas) const;
    std::shared_ptr<CaptureHistorySnapshot> historySnapshot(CaptureCanvas* canvas) const;
    void rememberRegion(const std::optional<CaptureRegionMemory>& region);
    void rememberCaptureHistory(const std::shared_ptr<CaptureHistorySnapshot>& snapshot);
    void stepCaptureHistory(bool older, CapturePanel* from);
    void restoreLiveSnapshot(CapturePanel* on, bool showNotice);
    void restoreRegion(bool backward);

    // --- Hover feeding (ScreenCaptureControllerHover.cpp), colour format and pointer nudging -----
    void probeElement(const CaptureWindowTarget& target, Point localPoint, CapturePanel* on);
    void nudgePointer(int dx, int dy, CapturePanel* from);
    void handleColorFormatGesture(const CapturePanel::InputEvent& event, CaptureCanvas* from);
    void cycleColorFormat();
    // The canvas under the pointer and the colour text its loupe shows there.
    std::optional<std::pair<CaptureCanvas*, QString>> colorUnderPointer();
    void prewarmVisualRegions(CapturePanel* on);
    void scheduleVisualAnalysis(const CaptureWindowTarget& target, CapturePanel* on);
    void stopAXProbe();
    void handleAXProbeAnswer(const CaptureAXProbe::Answer& answer);

    // --- State (read by tests and the delegate) ----------------------------------------------------
    struct LiveSnapshot {
        CaptureImage photo;
        std::vector<CaptureWindowTarget> targets;
    };
    std::vector<CapturePanel*> panels() const;
    const std::map<std::uint32_t, LiveSnapshot>& liveSnapshots() const { return m_liveSnapshots; }
    const std::vector<std::shared_ptr<CaptureHistorySnapshot>>& captureHistory() const { return m_captureHistory; }
    std::optional<int> browsingHistoryIndex() const { return m_browsingHistoryIndex; }
    const std::vector<CaptureRegionMemory>& regionHistory() const { return m_regionHistory; }
    std::optional<int> recalledRegionIndex() const { return m_recalledRegionIndex; }
    const std::optional<QUuid>& session() const { return m_session; }
    bool hasSavePanel() const { return bool(m_savePanel); }
    bool isSaving() const { return m_isSaving; }
    bool activatedForSave() const { return m_activatedForSave; }
    bool isRecognizingText() const { return m_isRecognizingText; }
    CaptureColorFormat colorFormat() const { return m_colorFormat; }
    bool windowsOnly() const { return m_windowsOnly; }
    const std::vector<CaptureSizePreset>& sizePresets() const { return m_sizePresets; }
    bool hideKeyHints() const { return m_hideKeyHints; }
    int pointerEvents() const { return m_pointerEvents; }
    // Probe answers of this session, and those that failed or came too late.
    int axAnswers() const { return m_axAnswers; }
    int axFailures() const { return m_axFailures; }
    // The notice shown now (none when hidden).
    QWidget* notice() const;
    QString noticeText() const;

    const CaptureClipboard captureClipboard;
    // The injected services, each set (defaults filled in).
    Services services;

private:
    void startAfterFirstRelease(QUuid id, CaptureMode mode, bool fromMenu, Duration startedAt, bool firstRelease);
    void finishStart(QUuid id, CaptureMode mode, Duration startedAt, Duration frozenAt, bool released,
                     std::vector<FrozenScreen> screens);
    void startFailed(QUuid id, const FrozenScreen::Failure& failure);
    void wire(CapturePanel* panel, CaptureCanvas* canvas);
    void dropPanels();
    CapturePanel* panelOf(const CaptureCanvas* canvas) const;
    void makeKey(CapturePanel* panel);
    void hover(CapturePanel* panel, Point global);
    void toggleWindowsOnly(CaptureCanvas* from);
    void chooseAnchorMode(CapturePanel* from);
    void pointerEntered(CapturePanel* panel);
    bool canSampleDisplay(const CaptureCanvas* canvas) const;
    void changeSizePresets(const std::vector<CaptureSizePreset>& presets);
    void changeKeyHintsHidden(bool hidden);
    void writeSaved(QUuid id, QPointer<CaptureCanvas> canvas, QImage image, QString folder, QString baseName,
                    std::optional<QString> chosenPath, std::optional<CaptureRegionMemory> region,
                    std::shared_ptr<CaptureHistorySnapshot> snapshot, bool showNotice);
    void showSaveFailure(const QString& description, QPointer<CaptureCanvas> canvas);
    void activateApplication();

    std::vector<QPointer<CapturePanel>> m_panels;
    std::map<std::uint32_t, LiveSnapshot> m_liveSnapshots;
    std::vector<std::shared_ptr<CaptureHistorySnapshot>> m_captureHistory;
    std::optional<int> m_browsingHistoryIndex;
    std::vector<CaptureRegionMemory> m_regionHistory;
    std::optional<int> m_recalledRegionIndex;
    std::optional<QUuid> m_session;
    // The alert on screen, kept until it is answered.
    std::shared_ptr<Alerts::Handle> m_alert;
    std::shared_ptr<SaveChooser::Pending> m_savePanel;
    bool m_isSaving = false;
    bool m_activatedForSave = false;
    bool m_isRecognizingText = false;
    QPointer<ScrollingCapture> m_scrolling;
    std::shared_ptr<Locked<bool>> m_ocrCancelled;
    std::optional<int> m_previousApp;
    QPointer<ScreenCaptureControllerDetail::NoticeWindow> m_notice;
    QPointer<CaptureCanvas> m_keyboardPointerCanvas;
    UserDefaults* m_colorDefaults = nullptr;
    CaptureColorFormat m_colorFormat = CaptureColorFormat::hex;
    bool m_windowsOnly = false;
    std::vector<CaptureSizePreset> m_sizePresets;
    bool m_hideKeyHints = false;
    bool m_shiftDown = false;
    bool m_shiftAlone = false;
    std::unique_ptr<SerialQueue> m_visualQueue;
    // Encodes the history's photos; ended in the destructor, after the history is let go.
    std::unique_ptr<SerialQueue> m_historyQueue;
    std::shared_ptr<Locked<bool>> m_visualCancelled;
    std::map<std::uint32_t, std::set<std::uint32_t>> m_visualAnalyzedWindows;
    int m_pointerEvents = 0;
    int m_axAnswers = 0;
    int m_axFailures = 0;
    std::shared_ptr<CaptureAXProbe> m_axProbe;
    std::optional<bool> m_axProbePermitted;
    std::set<CaptureAXProbeCell> m_probedCells;
    std::optional<CaptureAXProbeCell> m_inFlightAXCell;
    std::vector<Subscription> m_registrations;
};
