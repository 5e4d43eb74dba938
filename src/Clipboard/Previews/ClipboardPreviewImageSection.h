#pragma once

#include "Clipboard/Previews/ClipboardPreviewContentBox.h"
#include "ClipboardStore/ClipboardItem.h"

#include <QUrl>

#include <functional>
#include <optional>

class AnimatedGIFPreviewView;
class ClipboardImageCache;
class ClipboardImageView;
class ClipboardPreviewExcerpt;
class ClipboardPreviewState;
class QLabel;
class StyledButton;

// The pane's image section: the picture fitted to the pane (an animated GIF for a ".gif" file, any
// case; every other picture through the preview cache), the enlarge button, the size line, the
// play and pause chip of a GIF, and the recognised text, which folds away. A click on the picture
// or the enlarge button opens the lightbox. It reads and toggles the pane's state.
class ClipboardPreviewImageSection : public ClipboardPreviewContentBox {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openLightbox;
        std::function<void()> copyImageText;
        std::function<void(const std::optional<QString>&)> selectText;
    };

    ClipboardPreviewImageSection(const ClipboardItem& item, std::optional<QUrl> imageURL, ClipboardImageCache& previews,
                                 ClipboardPreviewState& state, Actions actions, QWidget* parent = nullptr);

    // The picture's frame: full width, at most min(reader height × f, 240) high, keeping W / H.
    QWidget* pictureFrame() const { return m_frame; }
    AnimatedGIFPreviewView* gifView() const { return m_gif; }
    ClipboardImageView* imageView() const { return m_image; }
    StyledButton* enlargeButton() const { return m_enlarge; }
    QLabel* sizeLabel() const { return m_sizeLabel; }
    StyledButton* animationChip() const { return m_animationChip; }
    QWidget* recognisedTextHeader() const { return m_ocrHeader; }
    StyledButton* copyTextChip() const { return m_copyText; }
    ClipboardPreviewExcerpt* recognisedText() const { return m_ocrText; }
    // The height the picture may take now, from the section's own height.
    double maxPictureHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void layoutPicture();

    ClipboardItem m_item;
    ClipboardPreviewState& m_state;
    Actions m_actions;
    QWidget* m_frame;
    AnimatedGIFPreviewView* m_gif = nullptr;
    ClipboardImageView* m_image = nullptr;
    StyledButton* m_enlarge;
    QLabel* m_sizeLabel = nullptr;
    StyledButton* m_animationChip = nullptr;
    QWidget* m_ocrHeader = nullptr;
    QLabel* m_ocrChevron = nullptr;
    StyledButton* m_copyText = nullptr;
    ClipboardPreviewExcerpt* m_ocrText = nullptr;
};
