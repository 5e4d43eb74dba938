#include "Clipboard/Previews/ClipboardPreviewText.h"

#include "Shared/Localization.h"
#include "Shared/Text.h"
#include "Shared/UI/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A text view that draws no frame or background and wraps at its width.
void preparePreviewTextView(QPlainTextEdit* view, int insetWidth, int insetHeight)
{
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    view->setBackgroundVisible(false);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    view->setPalette(palette);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->document()->setDocumentMargin(0);
    view->setContentsMargins(insetWidth, insetHeight, insetWidth, insetHeight);
    view->setFont(QApplication::font());
}

void fillLayout(QWidget* owner, QWidget* child)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

}  // namespace

QLabel* clipboardPreviewSecondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel(palette));
    label->setPalette(palette);
    return label;
}

QLabel* clipboardPreviewCaption(const QString& text, QWidget* parent)
{
    QLabel* label = clipboardPreviewSecondaryLabel(text, Theme::caption(), parent);
    label->setWordWrap(true);
    return label;
}

// MARK: Read-only text

ClipboardPreviewTextView::ClipboardPreviewTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    preparePreviewTextView(this, 0, 2);
}

std::optional<QString> ClipboardPreviewTextView::selectedText() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return std::nullopt;
    // As plain text: line ends come back as line feeds, not paragraph separators.
    return cursor.selection().toPlainText();
}

ClipboardPreviewText::ClipboardPreviewText(std::function<void(const std::optional<QString>&)> onSelection, QWidget* parent)
    : QWidget(parent), m_view(new ClipboardPreviewTextView(this)), m_onSelection(std::move(onSelection))
{
    fillLayout(this, m_view);
    connect(m_view, &QPlainTextEdit::selectionChanged, this, [this] {
        if (m_isUpdating || !m_onSelection) return;
        m_onSelection(m_view->selectedText());
    });
}

void ClipboardPreviewText::setOnSelection(std::function<void(const std::optional<QString>&)> onSelection)
{
    m_onSelection = std::move(onSelection);
}

QString ClipboardPreviewText::text() const { return m_view->toPlainText(); }

void ClipboardPreviewText::setText(const QString& text)
{
    if (m_view->toPlainText() == text) return;
    m_isUpdating = true;
    m_view->setPlainText(text);
    QTextCursor start(m_view->document());
    start.setPosition(0);
    m_view->setTextCursor(start);
    m_isUpdating = false;
}

// MARK: Excerpt

std::pair<QString, bool> ClipboardPreviewExcerpt::prefix(const QString& text)
{
    QString head = Text::prefix(text, characterLimit);
    const bool cut = head.size() < text.size();
    return {std::move(head), cut};
}

ClipboardPreviewExcerpt::ClipboardPreviewExcerpt(const QString& text,
                                                 std::function<void(const std::optional<QString>&)> onSelection, QWidget* parent)
    : QWidget(parent), m_text(new ClipboardPreviewText(std::move(onSelection), this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    const auto [head, cut] = prefix(text);
    m_text->setText(head);
    stack->addWidget(m_text, 1);
    if (cut) {
        m_note = clipboardPreviewCaption(L("预览仅显示开头，仍可粘贴完整内容"), this);
        stack->addWidget(m_note);
    }
}

// MARK: Editor

ClipboardEditableTextView::ClipboardEditableTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(true);
    preparePreviewTextView(this, 2, 4);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Theme::primaryLabel(palette));
    setPalette(palette);
}

bool ClipboardEditableTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source && (source->hasText() || source->hasHtml());
}

void ClipboardEditableTextView::insertFromMimeData(const QMimeData* source)
{
    if (!source) return;
    // Only the plain text of whatever arrives: the text flavour, else the text of the HTML.
    const QString text = source->hasText()   ? source->text()
                         : source->hasHtml() ? QTextDocumentFragment::fromHtml(source->html()).toPlainText()
                                             : QString();
    if (!text.isEmpty()) insertPlainText(text);
}

ClipboardEditableText::ClipboardEditableText(const QString& text, std::function<void(const QString&)> onTextChanged,
                                             QWidget* parent)
    : QWidget(parent), m_view(new ClipboardEditableTextView(this)), m_onTextChanged(std::move(onTextChanged))
{
    fillLayout(this, m_view);
    m_view->setPlainText(text);
    m_view->document()->clearUndoRedoStacks();
    connect(m_view, &QPlainTextEdit::textChanged, this, [this] {
        m_isSyncing = true;
        if (m_onTextChanged) m_onTextChanged(m_view->toPlainText());
        m_isSyncing = false;
    });
}

QString ClipboardEditableText::text() const { return m_view->toPlainText(); }

void ClipboardEditableText::setText(const QString& text)
{
    if (m_isSyncing || m_view->toPlainText() == text) return;
    m_view->setPlainText(text);
}

void ClipboardEditableText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_focusQueued) return;
    m_focusQueued = true;
    // After this pass, once the editor is in its window: the focus, and the caret at the end.
    QTimer::singleShot(0, m_view, [view = m_view] {
        view->setFocus(Qt::OtherFocusReason);
        QTextCursor end = view->textCursor();
        end.movePosition(QTextCursor::End);
        view->setTextCursor(end);
    });
}
