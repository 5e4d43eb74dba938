#include "Clipboard/Controller/ClipboardKeyMonitor.h"

#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "Clipboard/Previews/ClipboardHoverPreview.h"
#include "Clipboard/Previews/ClipboardImageLightbox.h"
#include "Clipboard/Previews/ClipboardPreviewText.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Event.h"
#include "Platform/QtKeyMap.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/SearchQuery.h"

#include <QApplication>
#include <QKeyEvent>

#include <array>

namespace ClipboardKeyRules {

namespace MacKeyCode {
constexpr std::uint16_t a = 0, s = 1, g = 5, z = 6, c = 8, e = 14, y = 16, t = 17, p = 35;
constexpr std::uint16_t returnKey = 36, enter = 76, space = 49, deleteKey = 51, forwardDelete = 117;
constexpr std::uint16_t escape = 53, f3 = 99, down = 125, up = 126;
constexpr std::array<std::uint16_t, 9> digits{18, 19, 20, 21, 23, 22, 26, 28, 25};
}  // namespace MacKeyCode

using namespace EventFlag;

constexpr EventFlags none = 0;

// The quick-paste number (1 to 9) of a main-row digit key, or 0.
int quickPasteDigit(std::uint16_t code)
{
    for (std::size_t i = 0; i < MacKeyCode::digits.size(); ++i)
        if (MacKeyCode::digits[i] == code) return int(i) + 1;
    return 0;
}

bool isReturn(std::uint16_t code) { return code == MacKeyCode::returnKey || code == MacKeyCode::enter; }

bool notMasked(const ClipboardItem& item) { return !item.masked.value_or(false); }

bool isImageLike(const ClipboardItem& item)
{
    return item.kind == ClipboardItem::Kind::image || (item.kind == ClipboardItem::Kind::files && item.isImageFilesOnly());
}

}  // namespace ClipboardKeyRules

using namespace ClipboardKeyRules;

ClipboardKeyMonitor::ClipboardKeyMonitor(ClipboardController& controller) : m_controller(&controller)
{
    qApp->installEventFilter(this);
}

ClipboardKeyMonitor::~ClipboardKeyMonitor()
{
    if (qApp) qApp->removeEventFilter(this);
}

bool ClipboardKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool keyDown = type == QEvent::KeyPress;
    const bool key = keyDown || type == QEvent::KeyRelease;
    const bool pointer = type == QEvent::MouseButtonPress || type == QEvent::Wheel;
    if (!key && !pointer) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_controller || !m_controller->panelLoaded()) return false;
    // A key that a view lets through goes on to its parents: act only at its first receiver.
    if (key && widget != (widget->window()->focusWidget() ? widget->window()->focusWidget() : widget->window())) return false;

    ClipboardController& c = *m_controller;
    ClipboardPanel& panel = c.panel();
    ClipboardPanelModel& m = c.model();
    const bool inPanel = widget->window() == &panel;

    std::optional<QtKeyMap::MacKey> mac;
    if (key)
        mac = QtKeyMap::fromQt(static_cast<QKeyEvent&>(*event).key(), static_cast<QKeyEvent&>(*event).modifiers(),
                               static_cast<QKeyEvent&>(*event).nativeScanCode(), keyDown);
    const EventFlags mods = mac ? (mac->flags & modifierKeys) : 0;
    const std::uint16_t code = mac ? mac->keyCode : 0xFFFF;
    const int qtKey = key ? static_cast<QKeyEvent&>(*event).key() : 0;

    // Holding Option shows the quick-paste numbers while the panel has the keyboard.
    const bool modifierChange = key
                                && (qtKey == Qt::Key_Alt || qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control
                                    || qtKey == Qt::Key_Meta || qtKey == Qt::Key_AltGr);
    if (modifierChange && inPanel && panel.isActiveWindow()) {
        const bool optionDown = mac && (mac->flags & option);
        if (m.showsQuickPasteNumbers() != optionDown) m.setShowsQuickPasteNumbers(optionDown);
    }

    const bool lightboxUp = c.lightboxLoaded() && c.lightbox().isVisible();
    if (!inPanel) {
        if (keyDown && code == MacKeyCode::escape && lightboxUp) {
            c.lightbox().close();
            return true;
        }
        return false;
    }
    // A click, a scroll or a key in the panel dismisses the hover card unless the pointer is over it.
    if ((pointer || (keyDown && !modifierChange)) && c.hoverPreviewLoaded() && !c.hoverPreview().isPointerInside())
        c.hoverPreview().cancel();
    if (!keyDown || !mac || modifierChange) return false;

    QWidget* focus = panel.focusWidget();
    if (isComposing(focus)) return false;
    const bool repeat = static_cast<QKeyEvent&>(*event).isAutoRepeat();

    if (c.hoverPreviewLoaded()) {
        const std::optional<QString> selected = c.hoverPreview().selectedText();
        if (selected && !selected->isEmpty()) {
            if (isReturn(code) && mods == none) {
                if (repeat) return true;
                const QString text = *selected;
                c.hoverPreview().cancel();
                m.pasteTextSnippet(text, std::nullopt);
                return true;
            }
            if (code == MacKeyCode::c && mods == command) {
                if (!repeat) {
                    c.copyRawText(*selected);
                    c.hoverPreview().cancel();
                }
                return true;
            }
        }
    }

    if (lightboxUp && code == MacKeyCode::escape && mods == none) {
        c.lightbox().close();
        return true;
    }

    const bool commandOrControl = mods == command || mods == control;
    if (m.isEditingText()) {
        if (isReturn(code) && commandOrControl) {
            if (!repeat) m.saveEditedText(c.configStore().config().clipboard.keepDuplicates);
            return true;
        }
        if (code == MacKeyCode::escape && mods == none) {
            m.cancelEditText();
            return true;
        }
        return false;
    }
    if (m.isEditingNote() || m.isEditingGroup()) {
        if (code != MacKeyCode::escape || mods != none) return false;
        if (m.isEditingNote())
            m.cancelNote();
        else
            m.cancelGroupEditor();
        return true;
    }

    const std::optional<ClipboardItem> selected = m.selectedItem();
    if (mods == option) {
        if (const int digit = quickPasteDigit(code)) {
            if (!repeat) m.pasteVisibleRow(digit);
            return true;
        }
    }
    if (code == MacKeyCode::escape && mods == none) {
        m.cancel();
        return true;
    }
    if (isReturn(code) && mods == none) {
        if (!qobject_cast<ClipboardPreviewTextView*>(focus) || !selected) return false;
        if (!repeat) m.pastePreview(*selected);
        return true;
    }
    if (code == MacKeyCode::space && mods == none) {
        if (!m.isPreviewOpen() || !m.query().isEmpty() || !selected || !isImageLike(*selected) || !notMasked(*selected))
            return false;
        if (!repeat) c.openLightbox(*selected);
        return true;
    }
    if (code == MacKeyCode::f3 && mods == none) {
        if (!selected) return false;
        if (!repeat) {
            if (isImageLike(*selected))
                c.floatImage(*selected);
            else if (selected->kind == ClipboardItem::Kind::text && notMasked(*selected))
                c.floatText(*selected);
        }
        return true;
    }
    if (code == MacKeyCode::a && mods == command) {
        if (!m.query().isEmpty()) return false;
        if (!repeat) m.selectAllVisible();
        return true;
    }
    if (code == MacKeyCode::s && commandOrControl) {
        if (!repeat) {
            const std::vector<ClipboardItem> items = m.activeItemsForAction();
            if (!items.empty()) c.saveAsFiles(items, false);
        }
        return true;
    }
    if (code == MacKeyCode::g && commandOrControl) {
        if (!repeat) m.beginFindGroup();
        return true;
    }
    if (code == MacKeyCode::z && mods == command) {
        if (!m.query().isEmpty() || !c.store().canUndo()) return false;
        if (!repeat) m.undoDelete();
        return true;
    }
    if (code == MacKeyCode::e && commandOrControl) {
        if (!selected) return false;
        // A files item of images counts its local files, or else the names the peer announced.
        const auto oneImageFile = [](const ClipboardItem& item) {
            if (item.kind != ClipboardItem::Kind::files || !item.isImageFilesOnly()) return false;
            const qsizetype local = item.fileURLs ? item.fileURLs->size() : 0;
            if (local > 0) return local == 1;
            return item.remoteFiles && item.remoteFiles->topLevelNames().size() == 1;
        };
        if (!repeat) {
            if (selected->kind == ClipboardItem::Kind::text && notMasked(*selected))
                m.beginEditText(*selected);
            else if (selected->kind == ClipboardItem::Kind::image || oneImageFile(*selected))
                c.editImage(*selected);
        }
        return true;
    }
    if (code == MacKeyCode::y && mods == command) {
        if (!repeat) {
            if (m.isPreviewOpen())
                m.cancel();
            else
                m.setPreviewOpen(true);
        }
        return true;
    }
    if (code == MacKeyCode::t && commandOrControl) {
        if (!repeat) m.toggleWindowPin();
        return true;
    }
    if (code == MacKeyCode::c && (mods == (command | shift) || mods == (control | shift))) {
        if (!selected) return false;
        if (!repeat) m.onCopy(*selected);
        return true;
    }
    if (code == MacKeyCode::p && commandOrControl) {
        if (!repeat) m.togglePinSelected();
        return true;
    }
    if (isReturn(code) && mods == shift) {
        if (!selected || selected->kind != ClipboardItem::Kind::text) return false;
        if (!repeat) m.pasteAlternate(*selected);
        return true;
    }
    const bool arrow = code == MacKeyCode::up || code == MacKeyCode::down;
    if (arrow && mods == shift) {
        m.extendSelection(code == MacKeyCode::up ? -1 : 1);
        return true;
    }
    if (arrow && mods == command) {
        if (!m.canReorderCurrentList() || !selected) return false;
        if (!repeat) {
            const bool up = code == MacKeyCode::up;
            m.moveItemInCurrentList(*selected, (up != m.opensAbove()) ? -1 : 1);
        }
        return true;
    }
    if ((code == MacKeyCode::deleteKey || code == MacKeyCode::forwardDelete) && mods == command) {
        if (!repeat) m.deleteSelectedOrBatch();
        return true;
    }
    return false;
}
