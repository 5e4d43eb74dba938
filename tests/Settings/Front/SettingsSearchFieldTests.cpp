// The sidebar's search field driven with key and input-method events: the query and the field's
// text follow each other without breaking a composition.

#include "Settings/SettingsSearchField.h"
#include "Settings/SettingsSearchResults.h"
#include "SettingsFixture.h"
#include "Shared/UI/SearchQuery.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

class SettingsSearchFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        field = f.view->searchField();
        QApplication::setActiveWindow(f.view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
    }
    void compose(const QString& preedit)
    {
        QInputMethodEvent e(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1)});
        QApplication::sendEvent(field, &e);
        f.settle();
    }
    void commit(const QString& text)
    {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(field, &e);
        f.settle();
    }
    void key(Qt::Key k)
    {
        QTest::keyClick(field, k);
        f.settle();
    }

    SettingsViewFixture f;
    SettingsSearchField* field = nullptr;
};

TEST_F(SettingsSearchFieldTest, IsTheNewestFieldWithItsPlaceholder)
{
    EXPECT_EQ(SettingsSearchField::current(), field);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("搜索设置"));
    EXPECT_EQ(field->height(), 26);
}

TEST_F(SettingsSearchFieldTest, AComposingInputMethodChangesNoQueryAndKeepsReturn)
{
    compose(QStringLiteral("jian"));
    EXPECT_EQ(f.selection->query.value(), QString());
    EXPECT_TRUE(f.view->pageList()->isVisible());
    key(Qt::Key_Return);
    EXPECT_EQ(f.selection->opened.value(), std::nullopt) << "Return during a composition is the input method's";
    EXPECT_EQ(f.selection->tab.value(), SettingsTab::keyboard);

    commit(QStringLiteral("键盘"));
    EXPECT_EQ(f.selection->query.value(), QStringLiteral("键盘"));
    EXPECT_TRUE(f.view->results()->isVisible());
    key(Qt::Key_Return);
    EXPECT_EQ(f.selection->opened.value(), SettingsItem::search(QStringLiteral("键盘")).front()->id);
}

TEST_F(SettingsSearchFieldTest, EscapeClearsQueryAndFieldAndTheCodesQueryWins)
{
    QTest::keyClicks(field, QStringLiteral("ctrl"));
    f.settle();
    EXPECT_EQ(f.selection->query.value(), QStringLiteral("ctrl"));
    key(Qt::Key_Escape);
    EXPECT_EQ(f.selection->query.value(), QString());
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(f.view->pageList()->isVisible());

    // A re-render with the query unchanged leaves a composition alone.
    compose(QStringLiteral("zu"));
    field->render();
    f.settle();
    EXPECT_TRUE(hasMarkedText(*field));
    EXPECT_EQ(f.selection->query.value(), QString());

    // A query set by the program discards the composition and puts the caret at the end.
    f.selection->query.set(QStringLiteral("鼠标"));
    f.settle();
    EXPECT_FALSE(hasMarkedText(*field));
    EXPECT_EQ(field->text(), QStringLiteral("鼠标"));
    EXPECT_EQ(field->cursorPosition(), 2);
}
