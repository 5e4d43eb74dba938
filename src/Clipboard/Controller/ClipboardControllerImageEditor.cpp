// Editing an image item: the editor window, and the edited image onto the pasteboard and into
// the history.
#include "Clipboard/Controller/ClipboardController.h"

#include "Base/Log.h"
#include "Capture/CaptureAnnotations.h"
#include "Capture/CaptureImage.h"
#include "Capture/LongCaptureEditor.h"
#include "Clipboard/Controller/LazyTIFFProvider.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardCapture.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Displays.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/SystemSound.h"
#include "Platform/WindowLevel.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/BoundedImageDecoder.h"
#include "Shared/Localization.h"
#include "Shared/Window/QtWindowFrame.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowPlacement.h"

#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace {

constexpr QSize imageEditorMinimumSize{440, 300};
// The scale of a screen that cannot be found, and the area when there is no screen at all.
constexpr double editorFallbackScale = 2;
const Rect editorFallbackArea(0, 0, 1200, 800);

void editorBeep() { ::HostServices::current().service<SystemSound>()->beep(); }

// The file of the image to edit: an image item's stored picture, or the one local file of a files
// item holding only images.
std::optional<QString> editableImageFile(const ClipboardItem& item, const ClipboardStore& store)
{
    if (item.kind == ClipboardItem::Kind::image) {
        const std::optional<QUrl> url = store.imageURL(item);
        return url ? std::optional(url->toLocalFile()) : std::nullopt;
    }
    if (item.kind != ClipboardItem::Kind::files || item.isPendingRemoteFiles() || !item.isImageFilesOnly()) return std::nullopt;
    if (!item.fileURLs || item.fileURLs->size() != 1 || !item.fileURLs->front().isLocalFile()) return std::nullopt;
    return item.fileURLs->front().toLocalFile();
}

}  // namespace

void ClipboardController::editImage(const ClipboardItem& item)
{
    const std::optional<QString> file = editableImageFile(item, *m_store);
    // The header is read first: an image larger than the decoder's bound is refused undecoded.
    const std::optional<QImage> image = file ? BoundedImageDecoder::decodeFile(*file) : std::nullopt;
    if (!image || image->isNull()) {
        editorBeep();
        return;
    }

    // The panel's screen once the panel exists, else the main one.
    const Displays& displays = ::Displays::current();
    std::optional<Displays::Display> panelScreen;
    if (m_panelLoaded && m_panelWindow) panelScreen = WindowPlacement::displayShowing(QtWindowFrame::frame(*m_panelWindow));
    const std::optional<Displays::Display> mainScreen = displays.mainDisplay();
    const std::optional<Displays::Display>& scaleScreen = m_panelLoaded ? panelScreen : mainScreen;
    double scale = scaleScreen ? scaleScreen->backingScale : editorFallbackScale;
    if (!(scale > 0)) scale = editorFallbackScale;
    const Rect area = panelScreen ? panelScreen->visibleFrame : mainScreen ? mainScreen->visibleFrame : editorFallbackArea;

    const Size pixels{double(image->width()), double(image->height())};
    const Rect frame = imageEditorFrame(pixels, scale, area);
    const CaptureImage photo{*image, Size{std::max(pixels.width / scale, 1.0), std::max(pixels.height / scale, 1.0)}};

    if (!m_modelLoaded || !m_model->isWindowPinned()) hide();
    closeImageEditor();

    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(L("编辑图片标注"));
    window->setMinimumSize(imageEditorMinimumSize);
    window->setGeometry(ScreenGeometry::toQt(frame));
    window->winId();
    if (QWindow* handle = window->windowHandle()) WindowLevel::set(*handle, WindowLevel::floating);

    std::weak_ptr<ClipboardController*> weak = m_self;
    QPointer<QWidget> windowRef(window);
    auto* editor = new LongCaptureEditor(
        photo, CaptureAnnotations{}, Rect(0, 0, frame.width(), frame.height()), 0,
        [weak, windowRef](const CaptureAnnotations& annotations) {
            auto self = weak.lock();
            if (!self || !windowRef) return;
            auto* shown = windowRef->findChild<LongCaptureEditor*>();
            if (!shown) return;
            shown->setRendering(true);
            if (!(*self)->applyImageEdit(shown->photo(), annotations)) {
                // Nothing was copied: the editor stays open with the user's marks.
                shown->setRendering(false);
                return;
            }
            if ((*self)->m_imageEditorPanel == windowRef) (*self)->closeImageEditor();
        },
        [weak, windowRef] {
            auto self = weak.lock();
            if (self && (*self)->m_imageEditorPanel == windowRef) (*self)->closeImageEditor();
        });
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);

    m_imageEditorPanel = window;
    ::ApplicationControl::current().activate();
    window->show();
    window->raise();
    window->activateWindow();
}

bool ClipboardController::applyImageEdit(const CaptureImage& photo, const CaptureAnnotations& annotations)
{
    QImage image = photo.image;
    if (!annotations.marks.empty()) {
        if (std::optional<QImage> rendered = photo.render(Rect(0, 0, photo.size.width, photo.size.height), annotations.marks,
                                                          std::nullopt))
            image = std::move(*rendered);
    }
    const std::optional<QByteArray> png = encodeEditedImage ? encodeEditedImage(image) : CaptureImage::pngData(image);
    if (!png) {
        Log::clipboard().error(QStringLiteral("The edited image could not be encoded as PNG"));
        editorBeep();
        return false;
    }
    PasteboardItem item;
    item.setData(*png, PasteboardType::png);
    auto provider = std::make_shared<LazyTIFFProvider>(*png);
    item.promise(PasteboardType::tiff, provider);
    if (!replacePasteboard({item}, provider)) {
        Log::clipboard().error(QStringLiteral("The pasteboard refused the edited image"));
        editorBeep();
        return false;
    }

    const ClipboardConfig& config = m_configStore.config().clipboard;
    if (config.enabled && config.recordImages) {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::image;
        capture.png = *png;
        capture.imageSize = Size{double(image.width()), double(image.height())};
        capture.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("image"), *png});
        capture.sourceApp = QStringLiteral(TOVRANE_BUNDLE_ID);
        m_store->add(capture, config.maxItems, config.maxDays, config.keepDuplicates, ::currentScheduler().wallNow());
    }
    return true;
}

QWidget* ClipboardController::imageEditorPanel() const { return m_imageEditorPanel; }

void ClipboardController::closeImageEditor()
{
    QWidget* window = m_imageEditorPanel;
    m_imageEditorPanel = nullptr;
    if (!window) return;
    window->close();
    // Later: Done and Back close the window from inside its editor's handlers.
    window->deleteLater();
}
