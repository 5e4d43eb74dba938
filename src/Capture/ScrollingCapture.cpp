#include "Capture/ScrollingCapture.h"

#include "Base/AtomicFile.h"
#include "Base/ConcurrentQueue.h"
#include "Base/SerialQueue.h"
#include "Capture/CaptureImageViewport.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/LongCaptureEditor.h"
#include "Capture/PinPicture.h"
#include "Capture/ScreenPins.h"
#include "Capture/ScrollCaptureControls.h"
#include "Capture/ScrollCapturePreview.h"
#include "Capture/ScrollCaptureStatus.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Displays.h"
#include "Platform/RawInput.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/HostServices.h"
#include "Platform/RunningApplication.h"
#include "Platform/SystemSound.h"
#include "Platform/WindowLevel.h"
#include "Platform/WindowServer.h"
#include "Platform/ScreenCapture.h"
#include "Base/Log.h"
#include "Platform/Workspace.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QCloseEvent>
#include <QLoggingCategory>
#include <QRegion>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QCoreApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

ConcurrentQueue& scrollResultQueue()
{
    static ConcurrentQueue queue(QStringLiteral("Tovrane.ScrollCapture.Result"), 2, QualityOfService::userInitiated);
    return queue;
}

int ownProcess() { return int(QCoreApplication::applicationPid()); }

// The sampling's progress, for tests that drive the program from outside: "capture.scroll
// height=<n>" and "capture.scroll message=<text>" on each change, "capture.scroll preview" once
// the result shows. Silent unless turned on with QT_LOGGING_RULES="Tovrane.capture.scroll.debug=true".
Q_LOGGING_CATEGORY(scrollCaptureTrace, "Tovrane.capture.scroll", QtInfoMsg)

// The result window: titled, closable and resizable, shown without activating the program. Its
// one child fills it. Closing it tells its owner, unless the owner has let go of it first.
class ScrollPreviewWindow final : public QWidget {
public:
    ScrollPreviewWindow() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    std::function<void()> onWillClose;
    QPointer<QWidget> content;

    void setContent(QWidget* next)
    {
        if (QWidget* old = content.data()) {
            // The old content may be running the call that replaces it.
            old->hide();
            old->deleteLater();
        }
        content = next;
        next->setParent(this);
        next->setGeometry(rect());
        next->show();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (content) content->setGeometry(rect());
    }
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (auto call = onWillClose) call();
    }
};

// The blue frame just outside the region; it never takes the pointer.
class ScrollOutlineWindow final : public QWidget {
public:
    ScrollOutlineWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                               | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(Theme::tint(Theme::Tint::blue, palette()), 2));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // Only the border belongs to the window: without a compositing manager a see-through window
    // would cover the region with its own (black) pixels.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(2, 2, -2, -2))));
    }
};

// The panel holding the controls: frameless and shown without activating the program.
// The control panel's window. Only its rounded card belongs to it: without a compositing manager
// the see-through corners would show as black squares.
class ScrollHudWindow final : public QWidget {
public:
    ScrollHudWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 13, 13);
        setMask(QRegion(card.toFillPolygon().toPolygon()));
    }
};

QWidget* makeScrollHud() { return new ScrollHudWindow; }

constexpr int scrollCaptureLevel = 1000;
constexpr double scrollMaximumPanelWidth = 460;

ConcurrentQueue& scrollAssemblyMaker()
{
    static ConcurrentQueue queue(QStringLiteral("Tovrane.ScrollCapture.Start"), 1, QualityOfService::userInitiated);
    return queue;
}

ScrollPreviewWindow* previewWindowOf(QWidget* preview) { return static_cast<ScrollPreviewWindow*>(preview); }

std::optional<ScrollingCapture::Output> renderMarks(const CaptureImage& photo, const std::vector<CaptureMark>& marks,
                                                    const Locked<bool>& cancelled)
{
    std::optional<QImage> image = photo.render(Rect(0, 0, photo.size.width, photo.size.height), marks, std::nullopt);
    if (cancelled.read() || !image) return std::nullopt;
    std::optional<QByteArray> png = ScrollAssembly::encode(*image);
    if (!png) return std::nullopt;
    return ScrollingCapture::Output{std::move(*image), std::move(*png)};
}

}  // namespace

ScrollingCapture::ScrollingCapture(ScrollCaptureRegion regionIn, CaptureClipboard clipboardIn, std::function<void()> onCloseIn,
                                   QObject* parent)
    : QObject(parent), region(regionIn), status(new ScrollCaptureStatus(regionIn.height, this)),
      clipboard(std::move(clipboardIn)), onClose(std::move(onCloseIn)), renderer(renderMarks)
{
    outline = new ScrollOutlineWindow;
    outline->setGeometry(ScreenGeometry::toQt(region.area.insetBy(-2, -2)));
    hud = makeScrollHud();
    hud->setWindowTitle(L("长截图"));
    const QPointer<ScrollingCapture> self(this);
    controls = new ScrollCaptureControls(
        status,
        [self] {
            if (self) self->requestFinish();
        },
        [self] {
            if (self && self->onClose) self->onClose();
        },
        hud);
    for (QWidget* window : {hud.data(), outline.data()}) {
        window->winId();
        if (QWindow* handle = window->windowHandle()) WindowLevel::set(*handle, scrollCaptureLevel);
    }
    for (auto signal : {&ScrollCaptureStatus::heightChanged, &ScrollCaptureStatus::messageChanged,
                        &ScrollCaptureStatus::canFinishChanged, &ScrollCaptureStatus::needsBacktrackChanged})
        connect(status, signal, this, [this] { placeHud(); });
    if (scrollCaptureTrace().isDebugEnabled()) {
        connect(status, &ScrollCaptureStatus::heightChanged, this, [this] {
            qCDebug(scrollCaptureTrace).noquote() << QStringLiteral("capture.scroll height=%1").arg(status->height());
        });
        connect(status, &ScrollCaptureStatus::messageChanged, this, [this] {
            qCDebug(scrollCaptureTrace).noquote() << QStringLiteral("capture.scroll message=") + status->message();
        });
    }
    placeHud();
}

Rect ScrollingCapture::visibleArea() const
{
    for (const Displays::Display& display : Displays::current().displays())
        if (display.frame == region.screen) return display.visibleFrame;
    return region.screen;
}

std::optional<Rect> ScrollingCapture::placeControls(Size size, const Rect& area, const Rect& visible, bool keepOffRegion)
{
    const double w = size.width;
    const double h = size.height;
    if (!(w > 0 && h > 0)) return std::nullopt;
    const double x = std::max(visible.minX() + 6, std::min(area.maxX() - w, visible.maxX() - w - 6));
    double y = area.minY() - h - 8;
    if (y < visible.minY() + 6) y = std::min(area.maxY() + 8, visible.maxY() - h - 6);
    const Rect placed = Rect(x, y, w, h).integral();
    if (!keepOffRegion || !placed.intersects(area)) return placed;
    // Beside the region, top-aligned with it, inside the visible area.
    const double top = std::max(visible.minY() + 6, std::min(area.maxY() - h, visible.maxY() - h - 6));
    if (area.maxX() + 6 + w <= visible.maxX() - 6) return Rect(area.maxX() + 6, top, w, h).integral();
    if (area.minX() - 6 - w >= visible.minX() + 6) return Rect(area.minX() - 6 - w, top, w, h).integral();
    return placed;
}

void ScrollingCapture::placeHud()
{
    if (!hud || !controls) return;
    const Rect visible = visibleArea();
    const int width = int(std::min(visible.width() - 12, scrollMaximumPanelWidth));
    const int height = controls->heightForWidth(width);
    if (controls->size() != QSize(width, height)) controls->setGeometry(0, 0, width, height);
    // Where the frames cannot leave the panel out, it keeps off the region if it can.
    const bool keepOff = !ScreenCapture::current().leavesWindowsOut();
    const std::optional<Rect> frame = placeControls(Size(width, height), region.area, visible, keepOff);
    if (!frame) return;
    if (keepOff && frame->intersects(region.area) && !std::exchange(m_loggedCover, true))
        Log::capture().notice(QStringLiteral("长截图的控制面板盖住了截取区域：旁边没有空位，面板会出现在拼接结果里"));
    const QRect qt = ScreenGeometry::toQt(*frame);
    if (hud->geometry() != qt) hud->setGeometry(qt);
}

ScrollingCapture::~ScrollingCapture()
{
    close();
    delete hud.data();
    delete outline.data();
}

// --- Sampling ---------------------------------------------------------------------------------------

void ScrollingCapture::start(SourceFactory makeSource)
{
    FrontAppTracker::shared().scrollingCaptureActive.write(true);
    // The keyboard engine turns these into the finish and cancel commands; where the window system
    // shows keys to the program only when it holds them (X11), they are held while sampling.
    using Key = RawInput::KeyCombination;
    m_keys = RawInput::current().claim({Key{36, 0}, Key{76, 0}, Key{53, 0}});
    outline->show();
    outline->raise();
    hud->show();
    hud->raise();
    // Neither window may appear in the frames.
    std::set<std::uint32_t> excluded;
    for (QWidget* window : {hud.data(), outline.data()}) {
        std::optional<std::int64_t> number;
        if (QWindow* handle = window->windowHandle()) number = WindowServer::current().windowNumber(*handle);
        excluded.insert(number && *number > 0 ? std::uint32_t(*number) : std::uint32_t(window->winId()));
    }
    auto token = std::make_shared<bool>(false);
    m_sampling = token;
    const QPointer<ScrollingCapture> self(this);
    makeSource(region, excluded, [self, token](std::variant<ScrollCaptureSource, ScrollStreamError> made) {
        if (!self || *token) {
            // Closed meanwhile: a source that started anyway is stopped at once.
            if (auto* started = std::get_if<ScrollCaptureSource>(&made); started && started->stop) started->stop();
            return;
        }
        if (auto* error = std::get_if<ScrollStreamError>(&made)) return self->fail(*error);
        self->source = std::get<ScrollCaptureSource>(std::move(made));
        self->nextFrame();
    });
}

void ScrollingCapture::nextFrame()
{
    const std::shared_ptr<bool> token = m_sampling;
    if (!token || *token || !source || !source->frames) return;
    const QPointer<ScrollingCapture> self(this);
    source->frames->next([self, token](ScrollFrameChannel::Event event) {
        if (!self || !token || *token || self->m_sampling != token) return;
        self->handleFrame(std::move(event));
    });
}

void ScrollingCapture::handleFrame(ScrollFrameChannel::Event event)
{
    if (event.error) return streamFailed(*event.error);
    if (!event.frame) return takeResult();
    if (!m_assembly) return firstFrame(*event.frame);
    const QPointer<ScrollingCapture> self(this);
    const std::shared_ptr<bool> token = m_sampling;
    if (!token) return;
    m_assembly->append(std::move(*event.frame), [self, token](ScrollStitcher::Progress progress, std::int64_t height) {
        if (!self || *token || self->m_sampling != token) return;
        self->appended(progress, height);
    });
}

void ScrollingCapture::firstFrame(const QImage& frame)
{
    const QPointer<ScrollingCapture> self(this);
    const std::shared_ptr<bool> token = m_sampling;
    if (!token) return;
    scrollAssemblyMaker().async([self, token, frame] {
        std::shared_ptr<ScrollAssembly> made = ScrollAssembly::make(frame);
        MainQueue::async([self, token, made] {
            if (!self || *token || self->m_sampling != token) return;
            if (!made) return self->streamFailed(ScrollStreamError::of(ScrollCaptureError::noImage));
            self->m_assembly = made;
            const QString guidance = L("在蓝框内向下滚动，结束后点“完成”。");
            if (self->status->message() != guidance) self->status->setMessage(guidance);
            if (*token) return;
            self->status->setCanFinish(true);
            if (*token) return;
            self->nextFrame();
        });
    });
}

void ScrollingCapture::appended(ScrollStitcher::Progress progress, std::int64_t height)
{
    using Progress = ScrollStitcher::Progress;
    if (status->height() != height) status->setHeight(height);
    m_misses = progress == Progress::noMatch ? std::min(m_misses, 2) + 1 : 0;
    const bool backtrack = m_misses >= 3;
    if (status->needsBacktrack() != backtrack) status->setNeedsBacktrack(backtrack);
    QString message = status->message();
    switch (progress) {
    case Progress::appended:
    case Progress::unchanged:
        message = L("在蓝框内向下滚动，结束后点“完成”。");
        m_pendingNotice.reset();
        break;
    case Progress::backwards:
        message = L("已保留截过的内容，往下滚可继续。");
        m_pendingNotice.reset();
        break;
    case Progress::noMatch:
        if (backtrack) message = L("未找到重叠内容，请往回滚一些，再慢慢向下。");
        m_pendingNotice = L("预览中只包含已成功拼接的部分。");
        break;
    case Progress::overLimit: m_pendingNotice = L("已达到长图尺寸上限，以下是已拼接的内容。"); break;
    }
    const std::shared_ptr<bool> token = m_sampling;
    if (status->message() != message) status->setMessage(message);
    if (!token || *token) return;
    if (progress == Progress::overLimit) return takeResult();
    nextFrame();
}

void ScrollingCapture::streamFailed(const ScrollStreamError& error)
{
    if (!m_assembly) return fail(error);
    // What was stitched so far is still offered.
    m_pendingNotice = L("取屏已停止：%@", error.description);
    takeResult();
}

void ScrollingCapture::takeResult()
{
    const std::shared_ptr<bool> token = m_sampling;
    if (!token || *token) return;
    stopSource();
    if (!m_assembly) return fail(ScrollStreamError::of(ScrollCaptureError::noImage));
    // The status's observers may close the capture (Escape): check after each write.
    if (status->canFinish()) status->setCanFinish(false);
    if (*token) return;
    if (status->needsBacktrack()) status->setNeedsBacktrack(false);
    if (*token) return;
    const QString generating = L("正在生成长图预览…");
    if (status->message() != generating) status->setMessage(generating);
    if (*token) return;
    const QPointer<ScrollingCapture> self(this);
    m_assembly->takeResult([self, token](std::optional<ScrollAssembly::Result> result) {
        if (!self || *token || self->m_sampling != token) return;
        self->m_sampling.reset();
        if (!result) return self->fail(ScrollStreamError::of(ScrollCaptureError::noImage));
        self->present(result->image, result->png, self->m_pendingNotice);
    });
}

void ScrollingCapture::requestFinish()
{
    if (!status->canFinish()) return;
    status->setCanFinish(false);
    const QPointer<ScrollingCapture> self(this);
    Scheduler& scheduler = currentScheduler();
    finishDelay = scheduler.schedule(std::chrono::milliseconds(150), [self] {
        MainQueue::async([self] {
            if (self && self->finishDelay) {
                self->finishDelay.reset();
                self->stopSource();
            }
        });
    });
}

void ScrollingCapture::stopSource()
{
    if (finishDelay) currentScheduler().cancel(*std::exchange(finishDelay, std::nullopt));
    if (source) {
        std::optional<ScrollCaptureSource> running = std::exchange(source, std::nullopt);
        if (running->stop) running->stop();
    }
}

void ScrollingCapture::fail(const ScrollStreamError& error)
{
    std::optional<int> returnTo = originalApp;
    if (!returnTo)
        if (std::optional<Workspace::RunningApplication> front = Workspace::current().frontmostApplication())
            returnTo = front->pid;
    close();
    ApplicationControl::current().activate();
    std::shared_ptr<Alerts> alerts = HostServices::current().service<Alerts>([] { return std::make_shared<DialogAlerts>(); });
    const QPointer<ScrollingCapture> self(this);
    m_alert = alerts->begin(Alerts::Alert{error.description}, nullptr, [self, returnTo](Alerts::Answer) {
        if (ApplicationControl::current().isActive() && returnTo && *returnTo != ownProcess())
            Workspace::current().activate(*returnTo);
        if (!self) return;
        self->m_alert.reset();
        if (self->onClose) self->onClose();
    });
}

Rect ScrollingCapture::previewFrame(const Rect& visible)
{
    const double width = std::min(visible.width() - 20, 660.0);
    const double height = std::min(visible.height() - 48, 680.0);
    // Whole points, the size kept exactly.
    return Rect(std::floor(visible.midX() - width / 2), std::floor(visible.midY() - height / 2), std::round(width),
                std::round(height));
}

Size ScrollingCapture::previewMinimumSize(const Size& content)
{
    return Size(std::min(content.width, 460.0), std::min(content.height, 220.0));
}

ScrollCapturePreview* ScrollingCapture::previewView() const
{
    return preview ? qobject_cast<ScrollCapturePreview*>(previewWindowOf(preview)->content.data()) : nullptr;
}

LongCaptureEditor* ScrollingCapture::editor() const
{
    return preview ? qobject_cast<LongCaptureEditor*>(previewWindowOf(preview)->content.data()) : nullptr;
}

void ScrollingCapture::setContent(QWidget* content) { previewWindowOf(preview)->setContent(content); }

void ScrollingCapture::present(const QImage& image, const QByteArray& png, std::optional<QString> notice)
{
    FrontAppTracker::shared().scrollingCaptureActive.write(false);
    m_keys.reset();
    if (hud) hud->hide();
    if (outline) outline->hide();
    // The visible area of the region's display, else the display's frame as it was.
    const Rect visible = visibleArea();
    const Rect content = previewFrame(visible);
    const Size minimum = previewMinimumSize(content.size);

    auto* window = new ScrollPreviewWindow;
    window->setWindowTitle(L("长截图预览"));
    window->setMinimumSize(int(minimum.width), int(minimum.height));
    window->setGeometry(ScreenGeometry::toQt(content));
    window->winId();
    if (QWindow* handle = window->windowHandle()) WindowLevel::set(*handle, WindowLevel::floating);
    const QPointer<ScrollingCapture> self(this);
    window->onWillClose = [self] {
        if (self && self->onClose) self->onClose();
    };
    preview = window;

    // The original at the region's width in points, its height by the pixel aspect.
    const double pointWidth = region.source.width() > 0 ? region.source.width() : double(image.width());
    const double pointHeight = image.width() > 0 ? image.height() * (pointWidth / image.width()) : 0;
    original = CaptureImage{image, Size(pointWidth, pointHeight)};
    output = Output{image, png};
    previewNotice = std::move(notice);
    showOutput(0);

    window->resize(int(content.width()), int(content.height()));
    window->show();
    window->raise();
    // Key, so that Return reaches its default button (Copy).
    window->activateWindow();
    qCDebug(scrollCaptureTrace).noquote() << QStringLiteral("capture.scroll preview");
}

void ScrollingCapture::showOutput(double position)
{
    if (!preview || !output) return;
    preview->setWindowTitle(L("长截图预览"));
    const QPointer<ScrollingCapture> self(this);
    ScrollCapturePreview::Actions actions;
    actions.edit = [self] {
        if (self) self->edit();
    };
    actions.copy = [self] {
        if (self) self->copy();
    };
    actions.save = [self] {
        if (self && self->output) self->save(self->output->png);
    };
    actions.pin = [self] {
        if (self) self->pin();
    };
    auto* view = new ScrollCapturePreview(
        output->image, previewNotice, position,
        [self](CaptureImageViewport* made) {
            if (self) self->viewport = made;
        },
        std::move(actions));
    setContent(view);
    view->setFocus();
}

void ScrollingCapture::exported()
{
    if (onExport) onExport();
    // The owner may end this capture from here: nothing runs after it.
    if (onClose) onClose();
}

void ScrollingCapture::copy()
{
    if (isSaving || !output) return;
    if (clipboard.copy(output->png)) return exported();
    HostServices::current().service<SystemSound>()->beep();
}

void ScrollingCapture::save(const QByteArray& png)
{
    if (!preview || savePanel || m_savePanelToken || isSaving) return;
    SaveChooser::Request request;
    request.proposedName = L("长截图") + QStringLiteral(".png");
    request.extension = QStringLiteral("png");
    request.canCreateDirectories = true;
    request.parent = preview;
    if (std::optional<Workspace::RunningApplication> front = Workspace::current().frontmostApplication())
        if (front->pid != ownProcess()) originalApp = front->pid;
    ApplicationControl::current().activate();

    const QPointer<ScrollingCapture> self(this);
    auto token = std::make_shared<int>(0);
    m_savePanelToken = token;
    std::shared_ptr<SaveChooser> chooser = HostServices::current().service<SaveChooser>(
        [] { return std::make_shared<DialogSaveChooser>(); });
    std::shared_ptr<SaveChooser::Pending> panel = chooser->begin(request, [self, token, png](std::optional<QString> path) {
        // A closed capture has let go of its panel.
        if (!self || self->m_savePanelToken != token) return;
        self->m_savePanelToken.reset();
        self->savePanel.reset();
        if (!path || path->isEmpty()) return;
        self->isSaving = true;
        const QPointer<QWidget> window = self->preview;
        scrollResultQueue().async([self, window, target = *path, png] {
            const AtomicFile::Result written = AtomicFile::write(target, png, 0644);
            MainQueue::async([self, window, written] {
                if (!self) return;
                self->isSaving = false;
                if (!self->preview || self->preview != window) return;
                if (!written.ok) return self->showAlert(written.error);
                self->exported();
            });
        });
    });
    if (m_savePanelToken == token) savePanel = panel;
}

void ScrollingCapture::pin()
{
    if (isSaving || !output) return;
    std::optional<PinPicture> picture = PinPicture::make(output->image, output->png);
    if (!picture) return;
    if (ScreenPins::shared().show(std::move(*picture), std::nullopt, clipboard.pasteboard)) exported();
}

void ScrollingCapture::edit()
{
    if (isSaving || !preview || !original) return;
    QWidget* content = previewWindowOf(preview)->content.data();
    if (!content) return;
    const QRect frame = content->rect();
    const double position = viewport ? relativeScrollPosition(*viewport) : 0;
    const QPointer<ScrollingCapture> self(this);
    auto* next = new LongCaptureEditor(
        *original, annotations, Rect(0, 0, frame.width(), frame.height()), position,
        [self](const CaptureAnnotations& edited) {
            if (self) self->apply(edited);
        },
        [self] {
            if (self) self->backFromEditor();
        });
    preview->setWindowTitle(L("标注长截图"));
    setContent(next);
    next->canvas()->setFocus();
}

void ScrollingCapture::backFromEditor()
{
    if (LongCaptureEditor* shown = editor()) showOutput(shown->position());
}

void ScrollingCapture::apply(const CaptureAnnotations& edited)
{
    LongCaptureEditor* shown = editor();
    if (!original || !preview || !shown) return;
    if (edited.marks == annotations.marks) {
        annotations = edited;
        return showOutput(shown->position());
    }
    shown->setRendering(true);
    if (renderCancelled) renderCancelled->write(true);
    renderTask.reset();
    auto flag = std::make_shared<Locked<bool>>(false);
    auto task = std::make_shared<int>(0);
    renderCancelled = flag;
    renderTask = task;

    const QPointer<ScrollingCapture> self(this);
    const QPointer<QWidget> window = preview;
    const QPointer<LongCaptureEditor> editorRef(shown);
    scrollResultQueue().async([self, window, editorRef, flag, task, edited, photo = *original, render = renderer] {
        std::optional<Output> rendered = flag->read() ? std::nullopt : render(photo, edited.marks, *flag);
        MainQueue::async([self, window, editorRef, flag, task, edited, rendered = std::move(rendered)] {
            if (!self || flag->read() || self->renderTask != task) return;
            if (!self->preview || self->preview != window || !editorRef || self->editor() != editorRef) return;
            self->renderTask.reset();
            self->renderCancelled.reset();
            if (rendered) {
                self->output = rendered;
                self->annotations = edited;
                return self->showOutput(editorRef->position());
            }
            editorRef->setRendering(false);
            self->showAlert(description(ScrollCaptureError::noImage));
        });
    });
}

void ScrollingCapture::showAlert(const QString& message)
{
    std::shared_ptr<Alerts> alerts = HostServices::current().service<Alerts>([] { return std::make_shared<DialogAlerts>(); });
    const QPointer<ScrollingCapture> self(this);
    m_alert = alerts->begin(Alerts::Alert{message}, preview, [self](Alerts::Answer) {
        if (self) self->m_alert.reset();
    });
}

void ScrollingCapture::close()
{
    FrontAppTracker::shared().scrollingCaptureActive.write(false);
    m_keys.reset();
    isSaving = false;
    if (std::shared_ptr<bool> sampling = std::exchange(m_sampling, nullptr)) *sampling = true;
    if (renderCancelled) renderCancelled->write(true);
    renderCancelled.reset();
    renderTask.reset();
    stopSource();
    m_savePanelToken.reset();
    if (std::shared_ptr<SaveChooser::Pending> panel = std::exchange(savePanel, nullptr)) panel->cancel();
    if (std::shared_ptr<Alerts::Handle> shown = std::exchange(m_alert, nullptr)) shown->cancel();
    if (QWidget* window = preview.data()) {
        // Let go first, so that closing does not call back.
        previewWindowOf(window)->onWillClose = nullptr;
        preview = nullptr;
        window->close();
        window->deleteLater();
    }
    original.reset();
    output.reset();
    if (hud) hud->hide();
    if (outline) outline->hide();
    if (originalApp && *originalApp != ownProcess() && ApplicationControl::current().isActive())
        Workspace::current().activate(*originalApp);
    originalApp.reset();
}
