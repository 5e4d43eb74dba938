#include "Clipboard/Controller/ClipboardController.h"

#include "Clipboard/Floating/ClipboardFloating.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "Clipboard/Previews/ClipboardHoverPayload.h"
#include "Clipboard/Previews/ClipboardHoverPreview.h"
#include "Clipboard/Previews/ClipboardImageLightbox.h"
#include "ClipboardStore/ClipboardBlobName.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/HostServices.h"
#include "Platform/Pasteboard.h"
#include "Platform/SystemSound.h"
#include "Shared/UI/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The lightbox's file and title for an item, when it has an image to show.
std::optional<std::pair<QString, QString>> lightboxTarget(const ClipboardStore& store, const ClipboardItem& item)
{
    if (item.masked.value_or(false)) return std::nullopt;
    if (item.kind == ClipboardItem::Kind::image) {
        const std::optional<QUrl> url = store.imageURL(item);
        if (!url) return std::nullopt;
        return std::pair(url->toLocalFile(), ClipboardImageLightbox::title(item));
    }
    if (item.kind == ClipboardItem::Kind::files && item.isImageFilesOnly() && item.fileURLs && !item.fileURLs->isEmpty()) {
        const QString first = item.fileURLs->front().toLocalFile();
        if (!QFileInfo::exists(first)) return std::nullopt;
        return std::pair(first, ClipboardImageLightbox::title(first));
    }
    return std::nullopt;
}

// The beep, hiding the panel unless it is pinned open, and pinning with the general pasteboard.
ClipboardFloating::Actions floatingActions(ClipboardController& c)
{
    ClipboardFloating::Actions actions;
    actions.beep = [] { ::HostServices::current().service<SystemSound>()->beep(); };
    actions.hidePanel = [&c] {
        if (!c.modelLoaded() || !c.model().isWindowPinned()) c.hide();
    };
    actions.pin = [&c](PinPicture picture) { ScreenPins::shared().show(std::move(picture), std::nullopt, c.pasteboard()); };
    return actions;
}

}  // namespace

ClipboardHoverPreview& ClipboardController::hoverPreview()
{
    if (!m_hoverPreview) m_hoverPreview = std::make_shared<ClipboardHoverPreview>();
    return *m_hoverPreview;
}

ClipboardImageLightbox& ClipboardController::lightbox()
{
    if (!m_lightbox) m_lightbox = std::make_shared<ClipboardImageLightbox>();
    return *m_lightbox;
}

void ClipboardController::floatText(const ClipboardItem& item)
{
    const bool dark = Theme::isDark(m_panelLoaded && m_panelWindow ? m_panelWindow->palette() : QApplication::palette());
    const ClipboardFloating::Actions actions = floatingActions(*this);
    ClipboardFloating::floatText(item, dark, actions);
}

void ClipboardController::floatImage(const ClipboardItem& item)
{
    const ClipboardFloating::Actions actions = floatingActions(*this);
    std::optional<QString> file;
    if (const std::optional<QUrl> url = m_store->imageURL(item)) file = url->toLocalFile();
    ClipboardFloating::floatImage(item, file, actions);
}

void ClipboardController::openLightbox(const ClipboardItem& item)
{
    if (!m_panelLoaded || !m_panelWindow || !m_panelWindow->isVisible()) return;
    if (item.masked.value_or(false)) return;
    if (const auto target = lightboxTarget(*m_store, item)) lightbox().show(target->first, target->second, m_panelWindow);
}

void ClipboardController::syncLightbox(const std::optional<ClipboardItem>& item)
{
    if (!m_lightbox || !m_lightbox->isVisible()) return;
    if (!m_panelLoaded || !m_panelWindow || !m_panelWindow->isVisible()) return;
    const auto target = item ? lightboxTarget(*m_store, *item) : std::nullopt;
    if (!target) {
        m_lightbox->close();
        return;
    }
    m_lightbox->update(target->first, target->second, m_panelWindow);
}

void ClipboardController::updateHoverPreview(const std::optional<QUuid>& id)
{
    const bool open = m_panelLoaded && m_panelWindow && m_panelWindow->isVisible() && m_modelLoaded && !m_model->isPreviewOpen()
                      && !m_model->isEditingNote() && !m_model->isEditingGroup() && !m_model->isEditingText();
    if (!open) {
        hoverPreview().cancel();
        return;
    }
    if (!id) {
        hoverPreview().scheduleDismissIfOutside(m_panelWindow);
        return;
    }
    std::weak_ptr<ClipboardController*> weak = m_self;
    hoverPreview().schedule(m_panelWindow, [weak, id = *id]() -> std::optional<ClipboardHoverPayload> {
        const auto self = weak.lock();
        if (!self) return std::nullopt;
        ClipboardController& c = **self;
        ClipboardPanelModel& model = *c.m_model;
        if (model.hoveredID() != id || model.isPreviewOpen()) return std::nullopt;
        const ClipboardResults& results = model.results();
        const auto found = std::find_if(results.begin(), results.end(), [&](const ClipboardItem& i) { return i.id == id; });
        if (found == results.end()) return std::nullopt;
        ClipboardHoverPayload payload;
        payload.item = *found;
        payload.cache = &model.previews;
        payload.fileTextSnippet = ClipboardHoverPayload::readTextFileSnippet(*found);
        if (std::optional<QString> name = found->imageFile) {
            // A TIFF that was converted: the record holding the PNG that replaced it.
            if (name->endsWith(QStringLiteral(".tiff"))) {
                for (const ClipboardItem& other : c.m_store->items()) {
                    if (other.id == found->id || other.tiffFingerprint == found->fingerprint) {
                        if (other.imageFile) name = other.imageFile;
                        break;
                    }
                }
            }
            // Only a plain name in "blobs" forms a path.
            if (isSafeBlobName(*name)) payload.imageURL = QUrl::fromLocalFile(QDir(c.m_store->blobsDirectory()).filePath(*name));
        }
        return payload;
    });
}
