#include "Shared/UI/ActionMenuItem.h"
#include "Shared/UI/Symbol.h"

#include <QKeySequence>
#include <QMenu>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

TEST(ActionMenuItem, RunsItsHandlerOncePerChoice)
{
    int runs = 0;
    QMenu menu;
    auto* item = new ActionMenuItem(
        QStringLiteral("打开"), std::nullopt, [&runs] { ++runs; }, &menu);
    menu.addAction(item);
    EXPECT_TRUE(item->icon().isNull());
    EXPECT_TRUE(item->shortcut().isEmpty());
    item->trigger();
    item->trigger();
    EXPECT_EQ(runs, 2);
    item->run();
    EXPECT_EQ(runs, 3);
}

TEST(ActionMenuItem, ShowsItsSymbolAndOutsideTitlesLiterally)
{
    ActionMenuItem withSymbol(QStringLiteral("拷贝"), QStringLiteral("doc.on.doc"), [] {});
    EXPECT_FALSE(withSymbol.icon().isNull());

    // Names of files and applications: an ampersand is no mnemonic, a tab opens no shortcut
    // column, markup is text.
    const struct {
        const char* title;
        const char* shown;
    } cases[] = {
        {"Tom & Jerry.mov", "Tom & Jerry.mov"},
        {"&Open", "&Open"},
        {"a\tb", "a b"},
        {"<b>粗</b>", "<b>粗</b>"},
    };
    for (const auto& c : cases) {
        ActionMenuItem item(QString::fromUtf8(c.title), std::nullopt, [] {});
        QString shown = item.text();
        shown.replace(QStringLiteral("&&"), QStringLiteral("&"));  // how a menu draws a doubled ampersand
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.title;
        EXPECT_TRUE(QKeySequence::mnemonic(item.text()).isEmpty()) << c.title;
    }
}
