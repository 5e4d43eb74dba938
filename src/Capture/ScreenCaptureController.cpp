#include "Capture/ScreenCaptureController.h"

#include "Base/Json.h"
#include "Base/Log.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureVisualRegions.h"
#include "Extraction/ContentExtractor.h"
#include "Platform/Alerts.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Displays.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Permissions.h"
#include "Platform/Pointer.h"
#include "Platform/PreferenceDomains.h"
#include "Platform/RunningApplication.h"
#include "Platform/SystemEvents.h"
#include "Platform/UserDefaults.h"
#include "Platform/WindowLevel.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/Permissions.h"
#include "Shared/ScreenPinRecords.h"
#include "Shared/UI/VisualEffect.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ScreenCaptureControllerDetail {

// The short notice: a frameless window that takes no mouse input and never the keyboard, with
// the popover material behind one label.
class NoticeWindow : public QWidget {
public:
    explicit NoticeWindow(const QString& text)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                               | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        background = new VisualEffect(VisualEffect::Material::popover, this);
        label = new QLabel(background);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        QFont font = QApplication::font();
        font.setPixelSize(14);
        font.setWeight(QFont::Medium);
        label->setFont(font);
        label->adjustSize();
        const QSize size = label->size() + QSize(28, 18);
        background->setGeometry(QRect(QPoint(), size));
        label->move(14, 9);
        resize(size);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPoint(), size), 9, 9);
        setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    }
    VisualEffect* background = nullptr;
    QLabel* label = nullptr;
};

}  // namespace ScreenCaptureControllerDetail

using ScreenCaptureControllerDetail::NoticeWindow;

namespace {

const QString colorFormatKey = QStringLiteral("captureColorFormat");
const QString windowsOnlyKey = QStringLiteral("captureWindowsOnly");
const QString sizePresetsKey = QStringLiteral("captureSizePresets");
const QString hideKeyHintsKey = QStringLiteral("captureHideKeyHints");
const QString defaultPresetsText = QStringLiteral("1920x1080,1280x720,800x600,16:9,4:3,1:1");
constexpr int presetLimit = 12;

const char* boolText(bool value) { return value ? "true" : "false"; }

// The height of the primary display: the flip between the pointer's top-left coordinates and the
// window system's bottom-left ones.
double primaryTop()
{
    const std::vector<Displays::Display> displays = Displays::current().displays();
    return displays.empty() ? 0 : displays.front().frame.maxY();
}

std::optional<CaptureColorFormat> colorFormatNamed(const QString& name)
{
    if (name == QLatin1String("hex")) return CaptureColorFormat::hex;
    if (name == QLatin1String("rgb")) return CaptureColorFormat::rgb;
    if (name == QLatin1String("hsl")) return CaptureColorFormat::hsl;
    return std::nullopt;
}

std::vector<CaptureSizePreset> presetsOrDefault(std::vector<CaptureSizePreset> presets)
{
    return presets.empty() ? CaptureSizePreset::parseList(defaultPresetsText, presetLimit) : presets;
}

std::shared_ptr<Alerts> sessionAlerts()
{
    return HostServices::current().service<Alerts>([] { return std::make_shared<DialogAlerts>(); });
}

}  // namespace

ScreenCaptureController::ScreenCaptureController(CaptureClipboard clipboard)
    : ScreenCaptureController(std::move(clipboard), Services())
{
}

ScreenCaptureController::ScreenCaptureController(CaptureClipboard clipboard, Services injected)
    : captureClipboard(std::move(clipboard)), services(std::move(injected))
{
    m_visualQueue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.CaptureVisualRegions"),
                                                  QualityOfService::userInitiated);
    m_historyQueue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.CaptureHistory"), QualityOfService::utility);
    m_visualCancelled = std::make_shared<Locked<bool>>(false);

    if (!services.freeze)
        services.freeze = [this](FreezeCompletion completion) {
            FrozenScreen::captureAll(excludedSurfaceWindowIDs(), this, std::move(completion));
        };
    if (!services.mouseLocation)
        services.mouseLocation = [] {
            const Point p = Pointer::current().location();
            return Point{p.x, primaryTop() - p.y};
        };
    if (!services.warpPointer)
        services.warpPointer = [](Point p) { return Pointer::current().warp(Point{p.x, primaryTop() - p.y}); };
    if (!services.colorDefaults) services.colorDefaults = &UserDefaults::current();
    if (!services.detectVisualRegions) services.detectVisualRegions = &CaptureVisualRegions::detect;
    if (!services.releaseMenuInput) services.releaseMenuInput = [](std::function<void(bool)> done) { done(false); };
    if (!services.defaultSaveDirectory) services.defaultSaveDirectory = [] { return std::optional<QString>(); };
    if (!services.recognizeText)
        services.recognizeText = [](const QImage& image, Duration timeout, const std::function<bool()>& isCancelled) {
            return ContentExtractor::recognizeTextInSubprocess(image, timeout, isCancelled);
        };
    if (!services.showPin)
        services.showPin = [](const QImage&, const QByteArray&, const Rect&, std::shared_ptr<Pasteboard>) { return false; };
    if (!services.makeScrollSource) services.makeScrollSource = &ScrollCaptureSource::stream;
    m_colorDefaults = services.colorDefaults;

    const std::optional<QString> format = m_colorDefaults->string(colorFormatKey);
    m_colorFormat = format ? colorFormatNamed(*format).value_or(CaptureColorFormat::hex) : CaptureColorFormat::hex;
    m_windowsOnly = m_colorDefaults->boolean(windowsOnlyKey).value_or(false);
    m_sizePresets = presetsOrDefault(
        CaptureSizePreset::parseList(m_colorDefaults->string(sizePresetsKey).value_or(QString()), presetLimit));
    m_hideKeyHints = m_colorDefaults->boolean(hideKeyHintsKey).value_or(false);

    // A capture belongs to the screens it froze: a display change, sleep or another desktop ends it.
    QPointer<ScreenCaptureController> self(this);
    auto screenBound = [self] {
        MainQueue::async([self] {
            if (self) self->cancelScreenBoundCapture();
        });
    };
    m_registrations.push_back(Displays::current().addObserver(screenBound));
    m_registrations.push_back(SystemEvents::current().addObserver([screenBound](SystemEvent event) {
        if (event == SystemEvent::willSleep) screenBound();
    }));
    m_registrations.push_back(Workspace::current().addActiveSpaceObserver([self] {
        if (self) self->cancelScreenBoundCapture();
    }));
}

ScreenCaptureController::~ScreenCaptureController()
{
    m_registrations.clear();
    m_visualCancelled->write(true);
    if (m_ocrCancelled) m_ocrCancelled->write(true);
    if (m_savePanel) m_savePanel->cancel();
    for (const QPointer<CapturePanel>& panel : m_panels) delete panel.data();
    delete m_notice.data();
    // The photo being encoded is finished here, while the application still exists; those queued
    // behind it are passed over unless something (a pending save) still holds their snapshot.
    m_captureHistory.clear();
    m_historyQueue.reset();
}

std::vector<CapturePanel*> ScreenCaptureController::panels() const
{
    std::vector<CapturePanel*> list;
    for (const QPointer<CapturePanel>& panel : m_panels)
        if (panel) list.push_back(panel);
    return list;
}

// ---- Start -------------------------------------------------------------------------------------

void ScreenCaptureController::start(CaptureMode mode, bool fromMenu)
{
    if (m_session) return;
    if (m_notice) {
        m_notice->hide();
        m_notice->deleteLater();
        m_notice = nullptr;
    }
    const QUuid id = QUuid::createUuid();
    m_session = id;
    m_pointerEvents = m_axAnswers = m_axFailures = 0;
    const Duration startedAt = currentScheduler().uptime();
    Log::capture().notice(
        QStringLiteral("capture.begin fromMenu=%1 windowsOnly=%2").arg(boolText(fromMenu), boolText(m_windowsOnly)));
    m_recalledRegionIndex.reset();
    m_browsingHistoryIndex.reset();
    m_liveSnapshots.clear();
    m_visualAnalyzedWindows.clear();
    m_visualCancelled = std::make_shared<Locked<bool>>(false);
    m_probedCells.clear();
    m_inFlightAXCell.reset();
    m_axProbePermitted.reset();
    const std::optional<Workspace::RunningApplication> front = Workspace::current().frontmostApplication();
    m_previousApp = front ? std::optional<int>(front->pid) : std::nullopt;

    QPointer<ScreenCaptureController> self(this);
    MainQueue::async([self, id, mode, fromMenu, startedAt] {
        if (!self) return;
        if (!fromMenu) return self->startAfterFirstRelease(id, mode, fromMenu, startedAt, false);
        self->services.releaseMenuInput([self, id, mode, fromMenu, startedAt](bool released) {
            if (self) self->startAfterFirstRelease(id, mode, fromMenu, startedAt, released);
        });
    });
}

void ScreenCaptureController::startAfterFirstRelease(QUuid id, CaptureMode mode, bool, Duration startedAt, bool firstRelease)
{
    if (m_session != id) return;
    QPointer<ScreenCaptureController> self(this);
    services.freeze([self, id, mode, startedAt, firstRelease](FrozenScreen::Result result) {
        if (!self || self->m_session != id) return;
        if (auto* failure = std::get_if<FrozenScreen::Failure>(&result)) return self->startFailed(id, *failure);
        const Duration frozenAt = currentScheduler().uptime();
        auto screens = std::make_shared<std::vector<FrozenScreen>>(std::get<std::vector<FrozenScreen>>(std::move(result)));
        self->services.releaseMenuInput([self, id, mode, startedAt, frozenAt, firstRelease, screens](bool secondRelease) {
            if (!self || self->m_session != id) return;
            self->finishStart(id, mode, startedAt, frozenAt, firstRelease || secondRelease, std::move(*screens));
        });
    });
}

void ScreenCaptureController::finishStart(QUuid, CaptureMode mode, Duration startedAt, Duration frozenAt, bool released,
                                          std::vector<FrozenScreen> screens)
{
    bool canRestore = false;
    for (const CaptureRegionMemory& region : m_regionHistory)
        for (const FrozenScreen& screen : screens)
            if (region.display == screen.displayID && region.screenSize == screen.photo.size
                && region.pixels == Size{double(screen.photo.image.width()), double(screen.photo.image.height())})
                canRestore = true;

    double scale = 1;
    if (mode == CaptureMode::image) {
        const QString suite = QStringLiteral("com.apple.universalaccess");
        PreferenceDomains& preferences = PreferenceDomains::current();
        if (preferences.canOpenSuite(suite)) {
            const std::optional<Json> value = preferences.value(suite, QStringLiteral("mouseDriverCursorSize"));
            const JsonField::Read<double> size = JsonField::asNumber(value ? &*value : nullptr);
            if (size.ok() && std::isfinite(*size.value) && *size.value >= 1) scale = *size.value;
        }
    }

    for (const FrozenScreen& screen : screens) addPanel(screen, mode, canRestore, scale);
    showPanels(nullptr);

    const Duration now = currentScheduler().uptime();
    const auto ms = [](Duration d) { return long(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
    Log::capture().notice(QStringLiteral("capture.ready displays=%1 freezeMs=%2 totalMs=%3 releasedMenu=%4")
                              .arg(screens.size())
                              .arg(ms(frozenAt - startedAt))
                              .arg(ms(now - startedAt))
                              .arg(boolText(released)));
}

void ScreenCaptureController::startFailed(QUuid id, const FrozenScreen::Failure& failure)
{
    if (m_session != id) return;
    cancel();
    const auto* system = std::get_if<ScreenCaptureError>(&failure);
    const bool declined = (system && system->code() == ScreenCaptureError::userDeclinedCode)
                          || !SystemPermissions::current().preflightScreenCaptureAccess();
    activateApplication();
    if (declined) {
        Alerts::Alert alert{L("允许 Tovrane 截取屏幕"),
                            L("在系统设置的屏幕录制权限中允许 Tovrane，然后重试。如果系统要求重新打开应用，请按提示操作。"),
                            {L("打开系统设置"), L("取消")},
                            std::nullopt};
        m_alert = sessionAlerts()->begin(alert, nullptr, [](Alerts::Answer answer) {
            if (answer.button == 0) Permissions::open(Permissions::screenRecordingPane);
        });
        return;
    }
    const QString description = system ? system->description() : std::get<FrozenScreen::CaptureError>(failure).description();
    m_alert = sessionAlerts()->begin(Alerts::Alert{L("无法截取屏幕"), description, {}, std::nullopt}, nullptr,
                                     [](Alerts::Answer) {});
}

void ScreenCaptureController::activateApplication() { ApplicationControl::current().activate(); }

// ---- Panels ------------------------------------------------------------------------------------

void ScreenCaptureController::addPanel(const FrozenScreen& screen, CaptureMode mode, bool canRestore, double keyboardCursorScale)
{
    auto* canvas = new CaptureCanvas(screen.photo, mode, screen.windowRects, screen.windowTargets, std::nullopt, canRestore,
                                     keyboardCursorScale);
    auto* panel = new CapturePanel(canvas, screen.displayID, screen.axFrame, screen.frame);
    m_liveSnapshots[screen.displayID] = LiveSnapshot{screen.photo, screen.windowTargets};

    canvas->setColorFormat(m_colorFormat);
    canvas->windowsOnly = m_windowsOnly;
    canvas->setSizePresets(m_sizePresets);
    canvas->keyHintsPermanentlyHidden = m_hideKeyHints;
    canvas->refresh();

    const bool hasHistory = std::any_of(m_captureHistory.begin(), m_captureHistory.end(), [&](const auto& snapshot) {
        return snapshot->displayID == screen.displayID && snapshot->screenSize == screen.photo.size;
    });
    if (hasHistory != canvas->hasCaptureHistory) {
        canvas->hasCaptureHistory = hasHistory;
        canvas->refresh();
    }

    wire(panel, canvas);
    m_panels.emplace_back(panel);
}

void ScreenCaptureController::wire(CapturePanel* panel, CaptureCanvas* canvas)
{
    QPointer<ScreenCaptureController> self(this);
    QPointer<CapturePanel> p(panel);
    QPointer<CaptureCanvas> c(canvas);

    canvas->onStepCaptureHistory = [self, p](bool older) {
        if (self && p) self->stepCaptureHistory(older, p);
    };
    canvas->onSizePresetsChanged = [self](const std::vector<CaptureSizePreset>& presets) {
        if (self) self->changeSizePresets(presets);
    };
    canvas->onKeyHintsHiddenChanged = [self](bool hidden) {
        if (self) self->changeKeyHintsHidden(hidden);
    };
    canvas->onChooseAnchorMode = [self, p] {
        if (self && p) self->chooseAnchorMode(p);
    };
    canvas->onRestoreRegion = [self](bool backward) {
        if (self) self->restoreRegion(backward);
    };
    canvas->onSelectionChanged = [self] {
        if (self) self->m_recalledRegionIndex.reset();
    };
    canvas->onToggleWindowsOnly = [self, c] {
        if (self && c) self->toggleWindowsOnly(c);
    };
    canvas->onProbeElement = [self, p](const CaptureWindowTarget& target, Point at) {
        if (self && p) self->probeElement(target, at, p);
    };
    canvas->onChooseDisplay = [self, p] {
        if (!self || !p) return;
        for (CapturePanel* other : self->panels())
            if (other != p && other->canvas()) other->canvas()->clearSelection(false, false, false);
    };
    canvas->onPointerEntered = [self, p] {
        if (self && p) self->pointerEntered(p);
    };
    canvas->onCopy = [self, c] {
        if (self && c) self->copy(c);
    };
    canvas->onCopyText = [self, c] {
        if (self && c) self->copyText(c);
    };
    canvas->canSampleDisplay = [self, c] { return !self || !c || self->canSampleDisplay(c); };
    canvas->onCopyColor = [self] {
        if (self) self->copyColor();
    };
    canvas->onNudgePointer = [self, p](int dx, int dy) {
        if (self && p) self->nudgePointer(dx, dy, p);
    };
    canvas->onPin = [self, c] {
        if (self && c) self->pin(c);
    };
    canvas->onScrollCapture = [self, c] {
        if (self && c) self->scrollCapture(c);
    };
    canvas->onSave = [self, c](bool force) {
        if (self && c) self->save(c, force);
    };
    canvas->onCancel = [self] {
        if (self) self->cancel();
    };
    panel->onInputEvent = [self, c](const CapturePanel::InputEvent& event) {
        if (!self) return;
        if (event.kind == CapturePanel::InputEvent::Kind::mouseMoved
            || event.kind == CapturePanel::InputEvent::Kind::leftMouseDragged)
            ++self->m_pointerEvents;
        if (c) self->handleColorFormatGesture(event, c);
    };
    panel->onResignKey = [self] {
        if (!self) return;
        self->m_shiftDown = self->m_shiftAlone = false;
        if (CaptureCanvas* pointerCanvas = self->m_keyboardPointerCanvas) {
            pointerCanvas->keyboardPointer.reset();
            pointerCanvas->restoreSystemCursor();
        }
    };
}

void ScreenCaptureController::changeSizePresets(const std::vector<CaptureSizePreset>& presets)
{
    m_sizePresets = presets;
    m_colorDefaults->setString(sizePresetsKey, CaptureSizePreset::serialize(presets));
    const std::vector<CaptureSizePreset> shown = presetsOrDefault(presets);
    for (CapturePanel* panel : panels()) {
        CaptureCanvas* canvas = panel->canvas();
        if (!canvas) continue;
        canvas->setSizePresets(shown);
        if (canvas->loadedSizePopover && canvas->loadedSizePopover->isVisible()) canvas->syncSizePopover();
    }
}

void ScreenCaptureController::changeKeyHintsHidden(bool hidden)
{
    m_hideKeyHints = hidden;
    m_colorDefaults->setBool(hideKeyHintsKey, hidden);
    for (CapturePanel* panel : panels())
        if (CaptureCanvas* canvas = panel->canvas()) {
            canvas->keyHintsPermanentlyHidden = hidden;
            canvas->refresh();
        }
}

void ScreenCaptureController::chooseAnchorMode(CapturePanel* from)
{
    CapturePanel* target = from;
    if (!(from->canvas() && from->canvas()->selection())) {
        if (CapturePanel* under = panel(services.mouseLocation())) target = under;
    }
    for (CapturePanel* other : panels())
        if (other != target && other->canvas()) other->canvas()->clearSelection(false, false, false);
    makeKey(target);
    // Anchor placement begins with an empty list of anchor points.
    if (CaptureCanvas* canvas = target->canvas()) {
        canvas->anchorPoints = std::vector<Point>{};
        canvas->refresh();
    }
}

void ScreenCaptureController::toggleWindowsOnly(CaptureCanvas* from)
{
    m_windowsOnly = !m_windowsOnly;
    m_colorDefaults->setBool(windowsOnlyKey, m_windowsOnly);
    for (CapturePanel* panel : panels()) {
        CaptureCanvas* canvas = panel->canvas();
        if (!canvas || canvas->windowsOnly == m_windowsOnly) continue;
        canvas->windowsOnly = m_windowsOnly;
        canvas->refresh();
    }
    from->showNotice(m_windowsOnly ? L("只检测窗口 · Tab 切换") : L("检测界面元素 · Tab 切换"));
}

void ScreenCaptureController::pointerEntered(CapturePanel* p)
{
    if (!p->isVisible() || p->isKey() || panel(services.mouseLocation()) != p) return;
    for (CapturePanel* other : panels()) {
        const CaptureCanvas* canvas = other->canvas();
        if (canvas && (canvas->selection() || canvas->drag || canvas->anchorPoints)) return;
    }
    makeKey(p);
}

bool ScreenCaptureController::canSampleDisplay(const CaptureCanvas* canvas) const
{
    for (CapturePanel* other : panels())
        if (other->canvas() && other->canvas() != canvas && other->canvas()->selection()) return false;
    return true;
}

void ScreenCaptureController::makeKey(CapturePanel* panel)
{
    if (panel) panel->makeKeyAndOrderFront();
}

CapturePanel* ScreenCaptureController::panelOf(const CaptureCanvas* canvas) const
{
    for (CapturePanel* panel : panels())
        if (panel->canvas() == canvas) return panel;
    return nullptr;
}

// The canvas learns where the pointer is, in its own points.
void ScreenCaptureController::hover(CapturePanel* panel, Point global)
{
    CaptureCanvas* canvas = panel ? panel->canvas() : nullptr;
    if (!canvas) return;
    const Rect frame = panel->frame();
    const double sx = frame.width() > 0 ? canvas->photo.size.width / frame.width() : 1;
    const double sy = frame.height() > 0 ? canvas->photo.size.height / frame.height() : 1;
    canvas->pointer = Point{(global.x - frame.minX()) * sx, (global.y - frame.minY()) * sy};
    canvas->updateLoupe();
    canvas->refresh();
}

void ScreenCaptureController::showPanels(CaptureCanvas* focusing)
{
    const Point pointer = services.mouseLocation();
    FrontAppTracker::shared().captureActive.write(true);
    for (CapturePanel* panel : panels()) panel->orderFrontRegardless();
    CapturePanel* focus = focusing ? panelOf(focusing) : nullptr;
    if (!focus) focus = panel(pointer);
    const std::vector<CapturePanel*> list = panels();
    if (!focus && !list.empty()) focus = list.front();
    if (!focus) return;
    hover(focus, pointer);
    makeKey(focus);
    prewarmVisualRegions(focus);
    if (m_windowsOnly) return;
    for (CapturePanel* other : list) {
        if (other == focus || !other->canvas()) continue;
        for (const CaptureWindowTarget& target : other->canvas()->windowTargets)
            if (target.layer == WindowLevel::normal) {
                scheduleVisualAnalysis(target, other);
                break;
            }
    }
}

void ScreenCaptureController::hidePanels()
{
    const std::vector<CapturePanel*> list = panels();
    if (std::any_of(list.begin(), list.end(), [](CapturePanel* p) { return p->isVisible(); })) {
        long hoverChanges = 0;
        for (CapturePanel* panel : list)
            if (panel->canvas()) hoverChanges += panel->canvas()->hoverChanges;
        Log::capture().notice(QStringLiteral("capture.hide pointerEvents=%1 hoverChanges=%2 axAnswers=%3 axFailures=%4")
                                  .arg(m_pointerEvents)
                                  .arg(hoverChanges)
                                  .arg(m_axAnswers)
                                  .arg(m_axFailures));
    }
    FrontAppTracker::shared().captureActive.write(false);
    m_shiftDown = m_shiftAlone = false;
    stopAXProbe();
    if (CaptureCanvas* canvas = m_keyboardPointerCanvas) {
        canvas->keyboardPointer.reset();
        canvas->restoreSystemCursor();
    }
    m_keyboardPointerCanvas = nullptr;
    for (CapturePanel* panel : list) {
        if (panel->canvas()) panel->canvas()->stopDirectionRepeat();
        panel->hide();
    }
}

// Panels that will not come back: they go once the event that ended them has been handled.
void ScreenCaptureController::dropPanels()
{
    for (const QPointer<CapturePanel>& panel : m_panels)
        if (panel) {
            panel->hide();
            panel->deleteLater();
        }
    m_panels.clear();
}

void ScreenCaptureController::cancel()
{
    if (!m_session) return;
    m_visualCancelled->write(true);
    m_session.reset();
    m_recalledRegionIndex.reset();
    m_browsingHistoryIndex.reset();
    m_liveSnapshots.clear();
    m_isSaving = false;
    m_isRecognizingText = false;
    if (m_ocrCancelled) m_ocrCancelled->write(true);
    m_ocrCancelled.reset();
    const bool wasActivatedForSave = m_activatedForSave;
    m_activatedForSave = false;
    if (std::shared_ptr<SaveChooser::Pending> panel = std::move(m_savePanel)) panel->cancel();
    hidePanels();
    dropPanels();
    // The scrolling capture may be running the call that ends it: it goes once that call is done.
    if (ScrollingCapture* scrolling = m_scrolling.data()) {
        m_scrolling.clear();
        scrolling->close();
        scrolling->deleteLater();
    }
    const qint64 ownPid = QCoreApplication::applicationPid();
    if (wasActivatedForSave && ApplicationControl::current().isActive() && m_previousApp && *m_previousApp != ownPid)
        Workspace::current().activate(*m_previousApp);
    m_previousApp.reset();
}

void ScreenCaptureController::cancelScreenBoundCapture()
{
    if (!m_session || m_savePanel || m_isSaving || m_isRecognizingText) return;
    if (m_scrolling && m_scrolling->preview) return;
    cancel();
}

CapturePanel* ScreenCaptureController::panel(Point at) const
{
    const std::vector<CapturePanel*> list = panels();
    for (CapturePanel* p : list) {
        const Rect f = p->frame();
        if (f.minX() <= at.x && at.x < f.maxX() && f.minY() < at.y && at.y <= f.maxY()) return p;
    }
    for (CapturePanel* p : list)
        if (p->frame().contains(at)) return p;
    return nullptr;
}

void ScreenCaptureController::toast(const QString& text)
{
    if (m_notice) {
        m_notice->hide();
        m_notice->deleteLater();
        m_notice = nullptr;
    }
    const Point pointer = services.mouseLocation();
    const std::vector<Displays::Display> displays = Displays::current().displays();
    const Displays::Display* screen = nullptr;
    for (const Displays::Display& display : displays)
        if (display.frame.contains(pointer)) {
            screen = &display;
            break;
        }
    const std::optional<Displays::Display> main = Displays::current().mainDisplay();
    if (!screen && main) screen = &*main;
    if (!screen && !displays.empty()) screen = &displays.front();
    if (!screen) return;

    auto* notice = new NoticeWindow(text);
    const Rect visible = screen->visibleFrame;
    const double w = notice->width(), h = notice->height();
    const Rect frame = Rect(std::floor(visible.midX() - w / 2), std::floor(visible.maxY() - 20 - h), w, h);
    notice->setGeometry(ScreenGeometry::toQt(frame));
    notice->winId();
    if (QWindow* window = notice->windowHandle()) {
        WindowLevel::set(*window, m_panels.empty() ? WindowLevel::popUpMenu : 1001);
        ApplicationControl::current().showOnAllDesktops(*window);
    }
    notice->show();
    notice->raise();
    m_notice = notice;

    QPointer<ScreenCaptureController> self(this);
    QPointer<NoticeWindow> shown(notice);
    MainQueue::after(
        std::chrono::milliseconds(2000),
        [self, shown] {
            if (!self || !shown || self->m_notice != shown) return;
            shown->hide();
            shown->deleteLater();
            self->m_notice = nullptr;
        },
        currentScheduler());
}

QWidget* ScreenCaptureController::notice() const { return m_notice.data(); }

QString ScreenCaptureController::noticeText() const { return m_notice ? m_notice->label->text() : QString(); }

std::set<std::uint32_t> ScreenCaptureController::excludedSurfaceWindowIDs()
{
    std::set<std::uint32_t> ids;
    for (const auto& [number, frame] : ScreenPinRecords::shared().frames.read())
        if (number > 0) ids.insert(number);
    WindowServer& server = WindowServer::current();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!qobject_cast<CapturePanel*>(widget) || !widget->windowHandle()) continue;
        const std::optional<std::int64_t> number = server.windowNumber(*widget->windowHandle());
        if (number && *number > 0) ids.insert(std::uint32_t(*number));
    }
    return ids;
}

// ---- Hover feeding, colour format gesture and nudging: built with the pointer's aiming --------

// (ScreenCaptureControllerHover.cpp and ScreenCaptureControllerPointer.cpp)
