#include "Shared/UI/SearchField.h"

#include "Base/SerialQueue.h"
#include "Shared/UI/SearchQuery.h"
#include "Shared/UI/Theme.h"

#include <QKeyEvent>

#include <algorithm>

SearchFieldCoordinator::SearchFieldCoordinator(SearchField description, SearchFieldView* field)
    : QObject(field), parent(std::move(description)), m_field(field)
{
    lastSyncedText = parent.text ? parent.text() : QString();
}

void SearchFieldCoordinator::syncFromBinding()
{
    if (!m_field) return;
    const QString value = parent.text ? parent.text() : QString();
    const bool force = value != lastSyncedText;
    if (force) lastSyncedText = value;
    isApplyingQuery = true;
    applySearchQuery(*m_field, value, force);
    isApplyingQuery = false;
}

void SearchFieldCoordinator::textDidChange()
{
    if (isApplyingQuery || !m_field) return;
    const auto committed = committedSearchQuery(*m_field);
    if (!committed) return;  // while the user composes, the owner keeps the last committed query
    lastSyncedText = *committed;
    const QString bound = parent.text ? parent.text() : QString();
    if (bound == *committed) return;
    if (parent.setText) parent.setText(*committed);
    if (driftCheckScheduled) return;
    driftCheckScheduled = true;
    MainQueue::async([coordinator = QPointer<SearchFieldCoordinator>(this), field = m_field] {
        if (!coordinator) return;
        coordinator->driftCheckScheduled = false;
        if (!field) return;
        // The owner replaced or normalised the query in response to the edit.
        const QString now = coordinator->parent.text ? coordinator->parent.text() : QString();
        if (now != coordinator->lastSyncedText) coordinator->syncFromBinding();
    });
}

bool SearchFieldCoordinator::doCommand(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_field || hasMarkedText(*m_field)) return false;
    // As on macOS: Qt's Alt is Option, Qt's Meta is Control.
    const bool option = modifiers & Qt::AltModifier;
    const bool control = modifiers & Qt::MetaModifier;
    switch (key) {
    case Qt::Key_Up:
        if (parent.onMove) parent.onMove(-1);
        return true;
    case Qt::Key_Down:
        if (parent.onMove) parent.onMove(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Option-Return and Control-Return would insert a newline or a line break: nothing.
        if (option || control) return true;
        if (parent.onSubmit) parent.onSubmit();
        return true;
    case Qt::Key_Escape:
        if (parent.onCancel) parent.onCancel();
        return true;
    case Qt::Key_Tab:
        if (option) return true;  // Option-Tab would insert a tab
        if (!parent.onTab) return false;
        parent.onTab(false);
        return true;
    case Qt::Key_Backtab:
        if (!parent.onTab) return false;
        parent.onTab(true);
        return true;
    default: return false;
    }
}

SearchFieldView::SearchFieldView(const SearchField& field, QWidget* parent)
    : QLineEdit(parent), m_coordinator(new SearchFieldCoordinator(field, this))
{
    trackComposition(*this);
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    setAutoFillBackground(false);
    setFont(Theme::systemFont(field.fontSize));
    setPlaceholderText(field.placeholder);
    connect(this, &QLineEdit::textChanged, m_coordinator, &SearchFieldCoordinator::textDidChange);
}

void SearchFieldView::update(const SearchField& field)
{
    SearchFieldCoordinator& c = *m_coordinator;
    c.parent = field;
    c.syncFromBinding();
    if (placeholderText() != field.placeholder) setPlaceholderText(field.placeholder);
    if (field.focusToken != c.lastFocusToken) {
        c.lastFocusToken = field.focusToken;
        MainQueue::async([self = QPointer<SearchFieldView>(this)] {
            // A field hidden in its window (a panel's other editors share the token) leaves the
            // focus alone: it would be the window's focus widget, and a window activated later
            // (X11) would give the keyboard to the next widget in the chain instead of the field.
            if (self && self->isVisibleTo(self->window()) && !self->hasFocus()) self->setFocus(Qt::OtherFocusReason);
        });
    }
}

bool SearchFieldView::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (m_coordinator->doCommand(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
    }
    // Tab without a handler of the owner goes to the focus chain, as for any widget.
    return QLineEdit::event(event);
}

QString SearchFieldView::markedText() { return ::markedText(*this); }

std::optional<std::pair<int, int>> SearchFieldView::markedRange()
{
    const QString marked = markedText();
    if (marked.isEmpty()) return std::nullopt;
    return std::pair<int, int>{cursorPosition(), int(marked.size())};
}

QString SearchFieldView::contentWithMarkedText()
{
    QString content = text();
    const QString marked = markedText();
    if (!marked.isEmpty()) content.insert(std::clamp(cursorPosition(), 0, int(content.size())), marked);
    return content;
}
