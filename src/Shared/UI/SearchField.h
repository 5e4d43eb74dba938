#pragma once

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

// The single-line text input that owners embed where the user types a query they react to at
// every keystroke. The owner describes it with a SearchField value at each re-evaluation and
// hands that to SearchFieldView::update(); the field keeps the owner's text and its own in step
// without ever publishing or overwriting a composition in progress, and hands the navigation
// keys to the owner.
struct SearchField {
    // The query as the owner's model holds it.
    std::function<QString()> text;
    std::function<void(const QString&)> setText;
    QString placeholder;
    // Every change asks the field to take the keyboard focus.
    int focusToken = 0;
    // The size in points of the field's font; applied when the field is made.
    double fontSize = 13;
    std::function<void(int)> onMove;  // −1 up, +1 down
    std::function<void()> onSubmit;
    std::function<void()> onCancel;
    std::function<void(bool)> onTab;  // optional; true for Shift-Tab
};

class SearchFieldView;

// The field's delegate: the latest description and the state of the exchange with the owner.
class SearchFieldCoordinator : public QObject {
    Q_OBJECT
public:
    SearchFieldCoordinator(SearchField parent, SearchFieldView* field);

    SearchField parent;
    int lastFocusToken = -1;
    QString lastSyncedText;
    bool isApplyingQuery = false;
    bool driftCheckScheduled = false;

    void syncFromBinding();
    void textDidChange();
    // A key command; whether it was consumed.
    bool doCommand(int key, Qt::KeyboardModifiers modifiers);

private:
    QPointer<SearchFieldView> m_field;
};

// The hosted field: a frameless line edit without background or focus ring.
class SearchFieldView : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchFieldView(const SearchField& field, QWidget* parent = nullptr);

    using QLineEdit::update;
    // The owner re-evaluated its view: take the new description.
    void update(const SearchField& field);
    SearchFieldCoordinator& coordinator() { return *m_coordinator; }

    // The composition the field shows, as an input method left it: the marked (preedit) text, its
    // range in the content (location, length; none without marked text) and the whole content
    // with the marked text in its place at the caret.
    QString markedText();
    std::optional<std::pair<int, int>> markedRange();
    QString contentWithMarkedText();

protected:
    bool event(QEvent* event) override;

private:
    SearchFieldCoordinator* m_coordinator;
};
