#include "Capture/ScreenPins.h"

#include "Base/AtomicFile.h"
#include "Base/ConcurrentQueue.h"
#include "Base/SerialQueue.h"
#include "Capture/CaptureImage.h"
#include "Capture/LongCaptureEditor.h"
#include "Capture/PinSurface.h"
#include "Extraction/ContentExtractor.h"
#include "Platform/Alerts.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Displays.h"
#include "Platform/Event.h"
#include "Platform/HostServices.h"
#include "Platform/Pasteboard.h"
#include "Platform/Pointer.h"
#include "Platform/QtKeyMap.h"
#include "Platform/RunningApplication.h"
#include "Platform/SystemSound.h"
#include "Platform/WindowLevel.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/ScreenPinRecords.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/DesktopWords.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr Duration pinRecognitionTimeout = std::chrono::seconds(30);

ConcurrentQueue& pinWorkQueue()
{
    static ConcurrentQueue queue(QStringLiteral("Tovrane.ScreenPins"), 2, QualityOfService::userInitiated);
    return queue;
}

std::optional<Displays::Display> pinDisplayAt(Point point)
{
    const std::vector<Displays::Display> displays = Displays::current().displays();
    for (const Displays::Display& d : displays)
        if (d.frame.contains(point)) return d;
    if (std::optional<Displays::Display> main = Displays::current().mainDisplay()) return main;
    if (!displays.empty()) return displays.front();
    return std::nullopt;
}

// What a key of the pin does.
enum class PinKeyAction {
    none,
    save,
    flipHorizontal,
    flipVertical,
    rotate,
    recognize,
    copy,
    edit,
    clickThrough,
    zoomIn,
    zoomOut,
    zoomOne,
    close
};

PinKeyAction pinKeyAction(std::uint16_t keyCode, std::uint64_t flags)
{
    const EventFlags mods = flags & EventFlag::modifierKeys;
    const bool none = mods == 0;
    const bool commandOrControl = mods == EventFlag::command || mods == EventFlag::control;
    switch (keyCode) {
    case 1: return commandOrControl ? PinKeyAction::save : PinKeyAction::none;
    case 4: return none ? PinKeyAction::flipHorizontal : PinKeyAction::none;
    case 8:
        if (mods == EventFlag::shift) return PinKeyAction::recognize;
        return commandOrControl ? PinKeyAction::copy : PinKeyAction::none;
    case 9: return none ? PinKeyAction::flipVertical : PinKeyAction::none;
    case 14: return none ? PinKeyAction::edit : PinKeyAction::none;
    case 15: return none ? PinKeyAction::rotate : PinKeyAction::none;
    case 17: return none ? PinKeyAction::clickThrough : PinKeyAction::none;
    case 24: return none || mods == EventFlag::shift ? PinKeyAction::zoomIn : PinKeyAction::none;
    case 27: return none ? PinKeyAction::zoomOut : PinKeyAction::none;
    case 29: return none ? PinKeyAction::zoomOne : PinKeyAction::none;
    case 31: return none ? PinKeyAction::recognize : PinKeyAction::none;
    case 53: return none ? PinKeyAction::close : PinKeyAction::none;
    default: return PinKeyAction::none;
    }
}

void pinBeep() { HostServices::current().service<SystemSound>()->beep(); }

}  // namespace

// ---- ScreenPins

ScreenPins::ScreenPins()
{
    services.recognizeText = [](const QImage& image, Duration timeout, const std::function<bool()>& isCancelled) {
        return ContentExtractor::recognizeTextInSubprocess(image, timeout, isCancelled);
    };
}

ScreenPins::~ScreenPins()
{
    m_closing = true;
    std::vector<QPointer<ScreenPinPanel>> open(m_windows.begin(), m_windows.end());
    m_windows.clear();
    for (const QPointer<ScreenPinPanel>& pin : open)
        if (pin) pin->m_forgotten = true;
    if (!QCoreApplication::instance()) return;
    for (const QPointer<ScreenPinPanel>& pin : open) delete pin.data();
}

ScreenPins& ScreenPins::shared() { return *HostServices::current().service<ScreenPins>(); }

Locked<std::map<std::uint32_t, Rect>>& ScreenPins::frames() { return ScreenPinRecords::shared().frames; }

Locked<std::set<std::uint32_t>>& ScreenPins::hovered() { return ScreenPinRecords::shared().hovered; }

Point ScreenPins::screenPoint(QPointF qtGlobal)
{
    const Point origin = Displays::current().qtOrigin();
    return ScreenGeometry::appKitRect(Rect(qtGlobal.x() - origin.x, qtGlobal.y() - origin.y, 0, 0)).origin;
}

Point ScreenPins::pointerLocation()
{
    const Point p = Pointer::current().location();
    return ScreenGeometry::appKitRect(Rect(p.x, p.y, 0, 0)).origin;
}

ScreenPinPanel* ScreenPins::show(PinPicture picture, std::optional<Rect> frame, std::shared_ptr<Pasteboard> pasteboard)
{
    const Point pointer = pointerLocation();
    const std::optional<Displays::Display> display = pinDisplayAt(pointer);
    if (!display) return nullptr;
    Size natural;
    Rect opening;
    if (frame) {
        natural = frame->size;
        opening = *frame;
    } else {
        const double scale = display->backingScale > 0 ? display->backingScale : 1;
        natural = Size{std::max(1.0, picture.pixels.width() / scale), std::max(1.0, picture.pixels.height() / scale)};
        opening = PinGeometry::fit(natural, pointer, display->visibleFrame);
    }
    if (!pasteboard) pasteboard = Pasteboard::currentShared();
    auto* pin = new ScreenPinPanel(*this, std::move(picture), opening, natural, std::move(pasteboard));
    m_windows.push_back(pin);
    pin->winId();
    if (QWindow* window = pin->windowHandle()) WindowLevel::set(*window, WindowLevel::floating);
    pin->show();
    pin->raise();
    pin->attachWindow();
    trackFrame(pin);
    return pin;
}

void ScreenPins::showClipboard()
{
    if (std::optional<PinPicture> picture = PinPicture::read(Pasteboard::current())) {
        show(std::move(*picture), std::nullopt, Pasteboard::currentShared());
        return;
    }
    ApplicationControl::current().activate();
    std::shared_ptr<Alerts> alerts = HostServices::current().service<Alerts>([] { return std::make_shared<DialogAlerts>(); });
    alerts->run(Alerts::Alert{L("剪贴板里没有可贴出的图片"), L("请先复制图片，或在截图选区里点“贴到屏幕”。")});
}

void ScreenPins::closeAll()
{
    const std::vector<QPointer<ScreenPinPanel>> snapshot(m_windows.begin(), m_windows.end());
    for (const QPointer<ScreenPinPanel>& pin : snapshot)
        if (pin) pin->close();
}

void ScreenPins::trackFrame(ScreenPinPanel* pin)
{
    if (std::find(m_windows.begin(), m_windows.end(), pin) == m_windows.end()) return;
    const std::uint32_t number = pin->windowNumber();
    if (!number) return;
    const Rect frame = pin->frame();
    frames().withLock([&](std::map<std::uint32_t, Rect>& map) { map[number] = frame; });
    const std::optional<WindowServer::WindowInfo> top = WindowServer::current().windowAt(Pointer::current().location());
    const bool over = top && top->number == number && !pin->clickThrough();
    hovered().withLock([&](std::set<std::uint32_t>& set) {
        if (over)
            set.insert(number);
        else
            set.erase(number);
    });
}

void ScreenPins::windowWillClose(ScreenPinPanel* pin)
{
    if (m_closing) return;
    if (const std::uint32_t number = pin->windowNumber()) {
        frames().withLock([&](std::map<std::uint32_t, Rect>& map) { map.erase(number); });
        hovered().withLock([&](std::set<std::uint32_t>& set) { set.erase(number); });
    }
    std::erase(m_windows, pin);
}

// ---- ScreenPinPanel

ScreenPinPanel::ScreenPinPanel(ScreenPins& manager, PinPicture picture, const Rect& frame, Size natural,
                               std::shared_ptr<Pasteboard> pasteboard)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_manager(manager),
      m_picture(std::move(picture)), m_naturalSize(natural), m_initialZoom(natural.width > 0 ? frame.width() / natural.width : 1),
      m_pasteboard(std::move(pasteboard))
{
    m_zoom = m_initialZoom;
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::ClickFocus);
    setWindowTitle(L("屏幕贴图"));
    m_surface = new PinSurface(this);
    m_surface->setAccessibleName(windowTitle());
    m_surface->setPicture(m_picture.image);
    setFrame(frame);
}

ScreenPinPanel::~ScreenPinPanel()
{
    if (m_ocrCancelled) m_ocrCancelled->write(true);
    if (m_editorWindow) delete m_editorWindow.data();
    if (m_savePanel) std::exchange(m_savePanel, nullptr)->cancel();
    if (!m_forgotten) m_manager.windowWillClose(this);
}

void ScreenPinPanel::attachWindow()
{
    QWindow* window = windowHandle();
    if (!window) return;
    m_number = std::uint32_t(WindowServer::current().windowNumber(*window).value_or(0));
    ApplicationControl::current().showOnAllDesktops(*window);
}

double ScreenPinPanel::alphaValue() const { return m_alpha; }

void ScreenPinPanel::setAlphaValue(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    setWindowOpacity(m_alpha);
}

Rect ScreenPinPanel::frame() const { return ScreenGeometry::fromQt(geometry()); }

void ScreenPinPanel::setFrame(const Rect& frame) { setGeometry(ScreenGeometry::toQt(frame)); }

Point ScreenPinPanel::center() const { return frame().center(); }

double ScreenPinPanel::backingScale() const
{
    const std::vector<Displays::Display> displays = Displays::current().displays();
    const Point middle = center();
    for (const Displays::Display& d : displays)
        if (d.frame.contains(middle)) return std::max(1.0, d.backingScale);
    return displays.empty() ? 1.0 : std::max(1.0, displays.front().backingScale);
}

void ScreenPinPanel::scale(double z, Point around)
{
    const double lower = std::min(0.1, m_initialZoom);
    const double s = backingScale();
    const double w = m_naturalSize.width;
    const double h = m_naturalSize.height;
    const double a = std::max(w, h) > 0 ? 8192 / s / std::max(w, h) : 8;
    const double b = w * h > 0 ? std::sqrt(32'000'000 / (s * s) / (w * h)) : 8;
    const double upper = std::max(m_initialZoom, std::min({8.0, a, b}));
    m_zoom = std::min(std::max(z, lower), upper);
    const double width = std::max(1.0, PinGeometry::roundPoints(w * m_zoom));
    const double height = std::max(1.0, PinGeometry::roundPoints(h * m_zoom));
    const Rect old = frame();
    const double x = around.x - (around.x - old.minX()) * (old.width() > 0 ? width / old.width() : 1);
    const double y = around.y - (around.y - old.minY()) * (old.height() > 0 ? height / old.height() : 1);
    setFrame(Rect(PinGeometry::roundPoints(x), PinGeometry::roundPoints(y), width, height));
    showMessage(QString::number(std::lround(m_zoom * 100)) + QLatin1Char('%'), 0.8);
}

void ScreenPinPanel::adjustOpacity(double delta)
{
    const double alpha = std::min(std::max(alphaValue() + delta, 0.2), 1.0);
    setAlphaValue(alpha);
    showMessage(L("透明度 %ld%%", static_cast<long>(std::lround(alpha * 100))), 0.8);
}

void ScreenPinPanel::setClickThrough(bool on)
{
    if (m_clickThrough == on) return;
    m_clickThrough = on;
    // The window's own flag: on X11 an empty input shape, so clicks reach the window below.
    overrideWindowFlags(on ? windowFlags() | Qt::WindowTransparentForInput : windowFlags() & ~Qt::WindowTransparentForInput);
    if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowTransparentForInput, on);
    if (on) {
        if (m_number) {
            const std::uint32_t number = m_number;
            ScreenPins::hovered().withLock([&](std::set<std::uint32_t>& set) { set.erase(number); });
        }
        if (alphaValue() > 0.72) setAlphaValue(0.72);
        showMessage(DesktopWords::desktopText(L("鼠标穿透 · 菜单栏恢复")), 1.8);
    } else {
        if (alphaValue() < 0.99) setAlphaValue(1.0);
        showMessage(L("已恢复贴图交互"), 1.2);
    }
}

void ScreenPinPanel::transformPicture(PinPicture::Transform transform)
{
    std::optional<PinPicture> turned = m_picture.transformed(transform);
    if (!turned) return;
    replacePicture(std::move(*turned), transform == PinPicture::Transform::rotateClockwise);
    switch (transform) {
    case PinPicture::Transform::rotateClockwise: return showMessage(L("已旋转 90°"), 1.0);
    case PinPicture::Transform::flipHorizontal: return showMessage(L("已水平翻转"), 1.0);
    case PinPicture::Transform::flipVertical: return showMessage(L("已垂直翻转"), 1.0);
    }
}

void ScreenPinPanel::replacePicture(PinPicture picture, bool swapDimensions)
{
    m_picture = std::move(picture);
    if (swapDimensions) std::swap(m_naturalSize.width, m_naturalSize.height);
    m_surface->setPicture(m_picture.image);
    scale(m_zoom, center());
    if (m_number) {
        const std::uint32_t number = m_number;
        const Rect now = frame();
        ScreenPins::frames().withLock([&](std::map<std::uint32_t, Rect>& map) { map[number] = now; });
    }
}

void ScreenPinPanel::copyPicture()
{
    PasteboardItem item;
    if (!item.setData(m_picture.png, PasteboardType::png)) return;
    // One write replaces the contents, so a refused write keeps what the user had copied.
    if (m_pasteboard && m_pasteboard->write({item}))
        showMessage(L("已复制图片"), 1.0);
    else
        pinBeep();
}

void ScreenPinPanel::recognizeText()
{
    if (m_ocrCancelled) m_ocrCancelled->write(true);
    auto flag = std::make_shared<Locked<bool>>(false);
    m_ocrCancelled = flag;
    showMessage(L("正在识别文字…"), 10);
    const std::int64_t changeCount = m_pasteboard ? m_pasteboard->changeCount() : 0;
    QPointer<ScreenPinPanel> self(this);
    auto recognize = m_manager.services.recognizeText;
    pinWorkQueue().async([self, flag, changeCount, recognize, image = m_picture.image] {
        const QString text = recognize ? recognize(image, pinRecognitionTimeout, [flag] { return flag->read(); }) : QString();
        MainQueue::async([self, flag, changeCount, text] {
            if (!self || flag->read()) return;
            self->m_ocrCancelled.reset();
            if (text.isEmpty()) return self->showMessage(L("选区里没有识别到文字"), 1.4);
            // The user copied something meanwhile: the newer copy stays.
            if (!self->m_pasteboard || self->m_pasteboard->changeCount() != changeCount)
                return self->showMessage(L("剪贴板已更改，请重新取字"), 1.4);
            PasteboardItem item;
            item.setString(text);
            if (self->m_pasteboard->write({item}))
                self->showMessage(L("已复制识别的文字"), 1.4);
            else
                pinBeep();
        });
    });
}

void ScreenPinPanel::editAnnotations()
{
    if (m_editorWindow) {
        m_editorWindow->raise();
        m_editorWindow->activateWindow();
        return;
    }
    Rect visible(0, 0, 1200, 800);
    {
        const std::vector<Displays::Display> displays = Displays::current().displays();
        const Point middle = center();
        const auto on = std::find_if(displays.begin(), displays.end(),
                                     [&](const Displays::Display& d) { return d.frame.contains(middle); });
        if (on != displays.end())
            visible = on->visibleFrame;
        else if (std::optional<Displays::Display> main = Displays::current().mainDisplay())
            visible = main->visibleFrame;
        else if (!displays.empty())
            visible = displays.front().visibleFrame;
    }
    const double width = std::min(std::max(std::min(m_naturalSize.width + 40, 0.8 * visible.width()), 540.0),
                                  visible.width() - 80);
    const double height = std::min(std::max(std::min(m_naturalSize.height + 140, 0.8 * visible.height()), 360.0),
                                   visible.height() - 80);
    const Point middle = center();
    double x = std::max(middle.x - width / 2, visible.minX() + 20);
    double y = std::max(middle.y - height / 2, visible.minY() + 20);
    x = std::min(x, visible.maxX() - width - 20);
    y = std::min(y, visible.maxY() - height - 20);
    const Rect content = Rect(x, y, width, height).integral();

    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(L("编辑贴图标注"));
    window->setMinimumSize(440, 300);
    window->setGeometry(ScreenGeometry::toQt(content));
    QPointer<ScreenPinPanel> self(this);
    auto* editor = new LongCaptureEditor(
        CaptureImage{m_picture.image, m_naturalSize}, CaptureAnnotations{}, Rect(0, 0, content.width(), content.height()), 0,
        [self](const CaptureAnnotations& annotations) {
            if (self) self->finishEditing(annotations.marks);
        },
        [self] {
            if (self) self->closeEditor();
        },
        window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    window->winId();
    if (QWindow* handle = window->windowHandle()) WindowLevel::set(*handle, WindowLevel::floating);
    m_editorWindow = window;
    ApplicationControl::current().activate();
    window->show();
    window->raise();
    window->activateWindow();
    editor->setFocus();
}

void ScreenPinPanel::finishEditing(const std::vector<CaptureMark>& marks)
{
    if (!marks.empty()) {
        const CaptureImage photo{m_picture.image, m_naturalSize};
        const std::optional<QImage> rendered = photo.render(Rect(0, 0, m_naturalSize.width, m_naturalSize.height), marks,
                                                            std::nullopt);
        const std::optional<QByteArray> png = rendered ? CaptureImage::pngData(*rendered) : std::nullopt;
        std::optional<PinPicture> picture = png ? PinPicture::make(*rendered, *png) : std::nullopt;
        if (picture) {
            replacePicture(std::move(*picture), false);
            showMessage(L("已更新贴图标注"), 1.0);
        }
    }
    closeEditor();
}

void ScreenPinPanel::closeEditor()
{
    if (QWidget* window = m_editorWindow.data()) {
        m_editorWindow.clear();
        window->close();
    }
}

void ScreenPinPanel::savePicture()
{
    if (m_savePanel) return m_savePanel->bringToFront();
    SaveChooser::Request request;
    request.proposedName = L("屏幕贴图") + QStringLiteral(".png");
    request.extension = QStringLiteral("png");
    request.canCreateDirectories = true;
    request.level = 8;
    std::optional<int> front;
    if (std::optional<Workspace::RunningApplication> app = Workspace::current().frontmostApplication()) front = app->pid;
    ApplicationControl::current().activate();
    std::shared_ptr<SaveChooser> chooser = HostServices::current().service<SaveChooser>(
        [] { return std::make_shared<DialogSaveChooser>(); });
    QPointer<ScreenPinPanel> self(this);
    auto open = std::make_shared<bool>(true);
    std::shared_ptr<SaveChooser::Pending> panel = chooser->begin(request, [self, open, front](std::optional<QString> path) {
        *open = false;
        if (!self) return;
        self->m_savePanel.reset();
        if (!path || path->isEmpty()) return self->giveFrontBack(front);
        pinWorkQueue().async([self, front, target = *path, png = self->m_picture.png] {
            const AtomicFile::Result written = AtomicFile::write(target, png, 0644);
            MainQueue::async([self, front, written] {
                if (!self) return;
                if (!written.ok) {
                    ApplicationControl::current().activate();
                    std::shared_ptr<Alerts> alerts = HostServices::current().service<Alerts>(
                        [] { return std::make_shared<DialogAlerts>(); });
                    alerts->run(Alerts::Alert{L("无法保存贴图"), written.error});
                }
                if (self) self->giveFrontBack(front);
            });
        });
    });
    if (*open) m_savePanel = panel;
}

void ScreenPinPanel::giveFrontBack(std::optional<int> frontPID)
{
    if (!frontPID || *frontPID == int(QCoreApplication::applicationPid())) return;
    if (!ApplicationControl::current().isActive()) return;
    Workspace::current().activate(*frontPID);
}

void ScreenPinPanel::close()
{
    if (m_ocrCancelled) {
        m_ocrCancelled->write(true);
        m_ocrCancelled.reset();
    }
    closeEditor();
    if (m_savePanel) std::exchange(m_savePanel, nullptr)->cancel();
    QWidget::close();
}

bool ScreenPinPanel::handle(std::uint16_t keyCode, std::uint64_t flags)
{
    switch (pinKeyAction(keyCode, flags)) {
    case PinKeyAction::none: return false;
    case PinKeyAction::save: savePicture(); break;
    case PinKeyAction::flipHorizontal: transformPicture(PinPicture::Transform::flipHorizontal); break;
    case PinKeyAction::flipVertical: transformPicture(PinPicture::Transform::flipVertical); break;
    case PinKeyAction::rotate: transformPicture(PinPicture::Transform::rotateClockwise); break;
    case PinKeyAction::recognize: recognizeText(); break;
    case PinKeyAction::copy: copyPicture(); break;
    case PinKeyAction::edit: editAnnotations(); break;
    case PinKeyAction::clickThrough: setClickThrough(true); break;
    case PinKeyAction::zoomIn: scale(m_zoom * 1.1, center()); break;
    case PinKeyAction::zoomOut: scale(m_zoom / 1.1, center()); break;
    case PinKeyAction::zoomOne: scale(1, center()); break;
    case PinKeyAction::close: close(); break;
    }
    return true;
}

void ScreenPinPanel::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<QtKeyMap::MacKey> key = QtKeyMap::fromQt(*event); key && handle(key->keyCode, key->flags)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ScreenPinPanel::event(QEvent* event)
{
    // The pin's own keys come before the program's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (const std::optional<QtKeyMap::MacKey> mac = QtKeyMap::fromQt(*key);
            mac && pinKeyAction(mac->keyCode, mac->flags) != PinKeyAction::none) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ScreenPinPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible()) m_manager.trackFrame(this);
}

void ScreenPinPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_surface->setGeometry(rect());
    if (isVisible()) m_manager.trackFrame(this);
}

void ScreenPinPanel::closeEvent(QCloseEvent* event)
{
    if (m_ocrCancelled) {
        m_ocrCancelled->write(true);
        m_ocrCancelled.reset();
    }
    closeEditor();
    if (m_savePanel) std::exchange(m_savePanel, nullptr)->cancel();
    if (!m_forgotten) m_manager.windowWillClose(this);
    m_forgotten = true;
    event->accept();
}

void ScreenPinPanel::showMessage(const QString& text, double seconds) { m_surface->showMessage(text, seconds); }
