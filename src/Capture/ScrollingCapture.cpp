#include "Capture/ScrollingCapture.h"

#include "Base/AtomicFile.h"
#include "Base/ConcurrentQueue.h"
#include "Base/SerialQueue.h"
#include "Capture/CaptureImageViewport.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/LongCaptureEditor.h"
#include "Capture/PinPicture.h"
#include "Capture/ScreenPins.h"
#include "Capture/ScrollCapturePreview.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Displays.h"
#include "Platform/Host.h"
#include "Platform/SystemSound.h"
#include "Platform/WindowLevel.h"
#include "Platform/Workspace.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

ConcurrentQueue& scrollResultQueue()
{
    static ConcurrentQueue queue(QStringLiteral("Tovrane.ScrollCapture.Result"), 2, QualityOfService::userInitiated);
    return queue;
}

int ownProcess() { return int(QCoreApplication::applicationPid()); }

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

} // namespace

ScrollingCapture::ScrollingCapture(ScrollCaptureRegion regionIn, CaptureClipboard clipboardIn, std::function<void()> onCloseIn,
                                   QObject* parent)
    : QObject(parent), region(regionIn), clipboard(std::move(clipboardIn)), onClose(std::move(onCloseIn)), renderer(renderMarks)
{
}

ScrollingCapture::~ScrollingCapture() { close(); }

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
    // The visible area of the region's display, else the display's frame as it was.
    Rect visible = region.screen;
    for (const Displays::Display& display : Host::current().displays().displays())
        if (display.frame == region.screen) {
            visible = display.visibleFrame;
            break;
        }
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
    Host::current().service<SystemSound>()->beep();
}

void ScrollingCapture::save(const QByteArray& png)
{
    if (!preview || savePanel || m_savePanelToken || isSaving) return;
    SaveChooser::Request request;
    request.proposedName = L("长截图") + QStringLiteral(".png");
    request.extension = QStringLiteral("png");
    request.canCreateDirectories = true;
    request.parent = preview;
    if (std::optional<Workspace::RunningApplication> front = Host::current().workspace().frontmostApplication())
        if (front->pid != ownProcess()) originalApp = front->pid;
    Host::current().application().activate();

    const QPointer<ScrollingCapture> self(this);
    auto token = std::make_shared<int>(0);
    m_savePanelToken = token;
    std::shared_ptr<SaveChooser> chooser = Host::current().service<SaveChooser>([] { return std::make_shared<DialogSaveChooser>(); });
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
    std::shared_ptr<Alerts> alerts = Host::current().service<Alerts>([] { return std::make_shared<DialogAlerts>(); });
    const QPointer<ScrollingCapture> self(this);
    m_alert = alerts->begin(Alerts::Alert{message}, preview, [self](Alerts::Answer) {
        if (self) self->m_alert.reset();
    });
}

void ScrollingCapture::close()
{
    FrontAppTracker::shared().scrollingCaptureActive.write(false);
    isSaving = false;
    if (renderCancelled) renderCancelled->write(true);
    renderCancelled.reset();
    renderTask.reset();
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
    if (originalApp && *originalApp != ownProcess() && Host::current().application().isActive())
        Host::current().workspace().activate(*originalApp);
    originalApp.reset();
}
