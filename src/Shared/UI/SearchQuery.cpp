#include "Shared/UI/SearchQuery.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

namespace {

// Follows the preedit of one line edit from the input-method events it receives (before the
// line edit handles them, so its text-change signals already see the new state).
class CompositionTracker : public QObject {
public:
    explicit CompositionTracker(QLineEdit* field) : QObject(field)
    {
        setObjectName(QStringLiteral("CompositionTracker"));
        field->installEventFilter(this);
    }

    bool hasMarkedText() const { return !m_preedit.isEmpty(); }
    const QString& preedit() const { return m_preedit; }

    static CompositionTracker& of(QLineEdit& field)
    {
        if (auto* tracker = field.findChild<CompositionTracker*>(QStringLiteral("CompositionTracker"),
                                                                 Qt::FindDirectChildrenOnly))
            return *tracker;
        return *new CompositionTracker(&field);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::InputMethod && watched == parent())
            m_preedit = static_cast<QInputMethodEvent*>(event)->preeditString();
        else if (event->type() == QEvent::FocusOut && watched == parent())
            m_preedit.clear();  // a line edit commits or drops its preedit when it loses the focus
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_preedit;
};

// A preedit that the input method did not take back is cleared by hand.
void unmark(QLineEdit& field)
{
    QInputMethodEvent clear;
    QCoreApplication::sendEvent(&field, &clear);
}

}  // namespace

void trackComposition(QLineEdit& field) { CompositionTracker::of(field); }

bool hasMarkedText(QLineEdit& field) { return CompositionTracker::of(field).hasMarkedText(); }

QString markedText(QLineEdit& field) { return CompositionTracker::of(field).preedit(); }

bool isComposing(QWidget* widget)
{
    if (auto* field = qobject_cast<QLineEdit*>(widget)) return hasMarkedText(*field);
    QTextCursor cursor;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        cursor = plain->textCursor();
    else if (auto* rich = qobject_cast<QTextEdit*>(widget))
        cursor = rich->textCursor();
    else
        return false;
    const QTextLayout* layout = cursor.block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

std::optional<QString> committedSearchQuery(QLineEdit& field)
{
    if (hasMarkedText(field)) return std::nullopt;
    return field.text();
}

void applySearchQuery(QLineEdit& field, const QString& query, bool force)
{
    if (force) {
        if (field.hasFocus() || hasMarkedText(field)) {
            if (hasMarkedText(field)) {
                if (QGuiApplication::inputMethod()) QGuiApplication::inputMethod()->reset();
                if (hasMarkedText(field)) unmark(field);
            }
            if (field.text() != query) {
                field.setText(query);
                field.setCursorPosition(int(query.size()));
            }
        } else if (field.text() != query) {
            field.setText(query);
        }
        return;
    }
    const auto committed = committedSearchQuery(field);
    if (!committed || *committed == query) return;
    const int caret = field.cursorPosition();
    field.setText(query);
    field.setCursorPosition(std::min(caret, int(query.size())));
}
