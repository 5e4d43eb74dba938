#include "Platform/Sim/SimHost.h"
#include "Shared/UI/SearchField.h"
#include "Shared/UI/SearchQuery.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QVBoxLayout>

#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace SearchFieldTestsFixtures {

// An owner with a query in its model, which re-evaluates its view (calls update) whenever the
// model changes, and counts the field's commands.
class SearchFieldTest : public ::testing::Test {
protected:
    SearchFieldTest()
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        field = new SearchFieldView(description(), window.get());
        next = new QLineEdit(window.get());
        layout->addWidget(field);
        layout->addWidget(next);
    }

    SearchField description()
    {
        SearchField d;
        d.text = [this] { return query; };
        d.setText = [this](const QString& q) {
            query = normalise ? normalise(q) : q;
            ++published;
            if (field && reevaluateOnPublish) field->update(description());
        };
        d.placeholder = placeholder;
        d.focusToken = focusToken;
        d.fontSize = 15;
        d.onMove = [this](int step) { moves.push_back(step); };
        d.onSubmit = [this] { ++submits; };
        d.onCancel = [this] { ++cancels; };
        if (withTab) d.onTab = [this](bool back) { tabs.push_back(back); };
        return d;
    }
    void reevaluate() { field->update(description()); }

    void showAndFocus()
    {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
    }

    void compose(const QString& preedit)
    {
        QInputMethodEvent e(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1)});
        QApplication::sendEvent(field, &e);
    }
    void commit(const QString& text)
    {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(field, &e);
    }
    SimHost::Scope sim;
    QString query;
    QString placeholder = QStringLiteral("搜索");
    int focusToken = -1;
    bool withTab = false;
    bool reevaluateOnPublish = true;
    std::function<QString(const QString&)> normalise;
    int published = 0;
    std::vector<int> moves;
    int submits = 0, cancels = 0;
    std::vector<bool> tabs;
    std::unique_ptr<QWidget> window;
    SearchFieldView* field = nullptr;
    QLineEdit* next = nullptr;
};

}  // namespace SearchFieldTestsFixtures

using namespace SearchFieldTestsFixtures;

TEST_F(SearchFieldTest, PinyinIsNotPublishedUntilTheCharactersAreCommitted)
{
    showAndFocus();
    for (const char* step : {"z", "zh", "zho", "zhon", "zhong"}) compose(QString::fromUtf8(step));
    EXPECT_EQ(published, 0);
    EXPECT_EQ(query, QString());
    EXPECT_EQ(committedSearchQuery(*field), std::nullopt);
    // Re-evaluated for another reason meanwhile: the composition is left alone.
    reevaluate();
    EXPECT_TRUE(hasMarkedText(*field));
    commit(QStringLiteral("中"));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(query, QStringLiteral("中"));
    EXPECT_EQ(committedSearchQuery(*field), QStringLiteral("中"));
}

TEST_F(SearchFieldTest, DuringACompositionTheNavigationKeysGoToTheInputMethod)
{
    withTab = true;
    reevaluate();
    showAndFocus();
    compose(QStringLiteral("pin"));
    // (Without an input method here, the unconsumed Tab goes on to Qt's focus chain.)
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down, Qt::Key_Tab}) QTest::keyClick(field, key);
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(submits + cancels, 0);
    EXPECT_TRUE(tabs.empty());
    field->setFocus();

    commit(QStringLiteral("拼"));
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Up, Qt::NoModifier},        {Qt::Key_Down, Qt::NoModifier},   {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier},
        {Qt::Key_Backtab, Qt::ShiftModifier}};
    for (const auto& [key, modifiers] : keys) QTest::keyClick(field, key, modifiers);
    EXPECT_EQ(moves, (std::vector<int>{-1, 1}));
    EXPECT_EQ(submits, 2);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(tabs, (std::vector<bool>{false, true}));
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(SearchFieldTest, LiteralNewlineAndTabCombinationsInsertNothing)
{
    showAndFocus();
    QTest::keyClicks(field, QStringLiteral("ab"));
    // Option-Return, Control-Return, Option-Tab (Qt's Alt is Option, its Meta is Control).
    QTest::keyClick(field, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClick(field, Qt::Key_Return, Qt::MetaModifier);
    QTest::keyClick(field, Qt::Key_Tab, Qt::AltModifier);
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(submits, 0);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(SearchFieldTest, TabWithoutAHandlerMovesTheFocusOn)
{
    showAndFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
}

TEST_F(SearchFieldTest, TheOwnerClearingTheQueryDiscardsAComposition)
{
    QApplication::setCursorFlashTime(0);  // a caret that does not blink, so images compare
    showAndFocus();
    const QImage empty = field->grab().toImage();
    query = QStringLiteral("文");
    reevaluate();
    compose(QStringLiteral("jian"));
    EXPECT_NE(field->grab().toImage(), empty);
    query.clear();
    reevaluate();
    EXPECT_FALSE(hasMarkedText(*field));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(field->grab().toImage(), empty);  // neither the text nor the preedit is drawn
    EXPECT_EQ(published, 0);
}

TEST_F(SearchFieldTest, AnOwnerThatRewritesTheQueryIsShownWithTheCaretAtTheEnd)
{
    showAndFocus();
    // The owner trims what it is given, without re-evaluating: the drift check shows its text.
    normalise = [](const QString& q) { return q.trimmed(); };
    reevaluateOnPublish = false;
    QTest::keyClicks(field, QStringLiteral(" ab "));
    EXPECT_EQ(query, QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral(" ab "));
    QCoreApplication::processEvents();  // the next turn of the main queue
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_FALSE(field->coordinator().driftCheckScheduled);

    // An owner that re-evaluates at once is shown at that update.
    reevaluateOnPublish = true;
    QTest::keyClicks(field, QStringLiteral("  "));
    reevaluate();
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(field->cursorPosition(), 2);
}

TEST_F(SearchFieldTest, TheFirstUpdateTakesTheOwnersTextAndTheFocusOnlyForANewToken)
{
    query = QStringLiteral("报告");
    reevaluate();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    next->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("报告"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("搜索"));
    EXPECT_FALSE(field->hasFocus());  // token −1: no focus request
    EXPECT_EQ(field->font().pixelSize(), 15);

    focusToken = 7;
    reevaluate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(field->hasFocus());

    // A new token while editing keeps the text and the selection.
    field->setSelection(0, 1);
    focusToken = 8;
    reevaluate();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->selectedText(), QStringLiteral("报"));
    EXPECT_EQ(field->text(), QStringLiteral("报告"));

    // A changed placeholder shows at the next update; a changed font size does not apply.
    placeholder = QStringLiteral("搜索文件");
    reevaluate();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("搜索文件"));
}

TEST_F(SearchFieldTest, AQueuedDriftCheckDoesNothingOnceTheFieldIsGone)
{
    showAndFocus();
    QTest::keyClicks(field, QStringLiteral("a"));
    // Owner rewrites, then the field goes away before the main queue turns.
    normalise = [](const QString& q) { return q.toUpper(); };
    QTest::keyClicks(field, QStringLiteral("b"));
    delete field;
    field = nullptr;
    QCoreApplication::processEvents();
    EXPECT_EQ(query, QStringLiteral("AB"));
}

// Fields of one window may share a focus token (a panel's search field and its hidden editors):
// only the shown one takes the focus, also when its window becomes active only later, as a
// window manager activates it after showing it (X11).
TEST_F(SearchFieldTest, AFieldHiddenInItsWindowLeavesTheFocusToTheShownOne)
{
    // In a hidden editor row, not hidden itself.
    auto* row = new QWidget(window.get());
    auto* hidden = new SearchFieldView(description(), row);
    window->layout()->addWidget(row);
    row->hide();
    QWidget::setTabOrder(hidden, next);  // after the hidden field, the chain goes on to `next`
    window->show();
    auto other = std::make_unique<QWidget>();
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));

    focusToken = 3;
    field->update(description());
    hidden->update(description());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isActiveWindow());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(field->hasFocus());
}
