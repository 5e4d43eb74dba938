#include "Clipboard/Previews/ClipboardPreviewTextSection.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"
#include "Shared/Text.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest/QTest>

#include <gtest/gtest.h>

class ClipboardPreviewTextTest : public ::testing::Test {
protected:
    void SetUp() override { Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")); }
    static void deliver()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    SimHost::Scope sim;
};

TEST_F(ClipboardPreviewTextTest, ExcerptKeepsTwelveThousandCharactersAndSaysWhenItCut)
{
    const QString family = QStringLiteral("👨‍👩‍👧");  // one character of five scalars
    const struct {
        const char* name;
        QString text;
        int shownCharacters;
        bool note;
    } cases[] = {
        {"exactly the limit", QString(12000, u'a'), 12000, false},
        {"one more", QString(12000, u'a') + u'b', 12000, true},
        {"emoji sequences", family.repeated(12001), 12000, true},
        {"combining marks", QStringLiteral("e\u0301").repeated(12000), 12000, false},
        {"empty", QString(), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardPreviewExcerpt excerpt(c.text, {});
        const QString shown = excerpt.text()->text();
        EXPECT_EQ(Text::graphemeCount(shown), c.shownCharacters);
        EXPECT_EQ(c.text.left(shown.size()), shown);
        EXPECT_EQ(excerpt.cutNote() != nullptr, c.note);
        if (c.note) {
            EXPECT_EQ(excerpt.cutNote()->text(), QStringLiteral("预览仅显示开头，仍可粘贴完整内容"));
        }
    }
    // A cut never splits a character: the last one shown is a whole family.
    ClipboardPreviewExcerpt emoji(family.repeated(12001), {});
    EXPECT_TRUE(emoji.text()->text().endsWith(family));
}

TEST_F(ClipboardPreviewTextTest, ReportsSelectionsButNotItsOwnReplacements)
{
    std::vector<std::optional<QString>> reports;
    ClipboardPreviewText text([&](const std::optional<QString>& selection) { reports.push_back(selection); });
    text.resize(300, 120);
    text.setText(QStringLiteral("hello world\nsecond line"));
    text.show();
    deliver();
    EXPECT_TRUE(reports.empty());
    QWidget* viewport = text.textView()->viewport();
    const QRect first = text.textView()->cursorRect(QTextCursor(text.textView()->document()));

    // A double click selects the word under it; a click elsewhere collapses the selection.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, first.center() + QPoint(8, 0));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), QStringLiteral("hello"));
    EXPECT_EQ(text.textView()->selectedText(), QStringLiteral("hello"));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, first.center() + QPoint(8, 30));
    EXPECT_EQ(reports.back(), std::nullopt);
    EXPECT_EQ(text.textView()->selectedText(), std::nullopt);

    // Selecting across a line end gives a line feed.
    text.textView()->selectAll();
    EXPECT_EQ(reports.back(), QStringLiteral("hello world\nsecond line"));

    // The same text keeps the selection; a new text collapses it to the start and tells no one.
    const size_t before = reports.size();
    text.setText(QStringLiteral("hello world\nsecond line"));
    EXPECT_TRUE(text.textView()->selectedText().has_value());
    text.setText(QStringLiteral("other"));
    EXPECT_EQ(reports.size(), before);
    EXPECT_EQ(text.textView()->selectedText(), std::nullopt);
    EXPECT_EQ(text.textView()->textCursor().position(), 0);
}

TEST_F(ClipboardPreviewTextTest, RichTextHintFollowsThePlainTextSetting)
{
    ClipboardPreviewTextSection plain(QStringLiteral("text"), false, false, {});
    EXPECT_EQ(plain.richTextHint(), nullptr);
    ClipboardPreviewTextSection rich(QStringLiteral("text"), true, false, {});
    ASSERT_NE(rich.richTextHint(), nullptr);
    EXPECT_EQ(rich.richTextHint()->text(), QStringLiteral("带格式，Shift+Enter 粘贴为纯文本"));
    rich.setPastePlainByDefault(true);
    EXPECT_EQ(rich.richTextHint()->text(), QStringLiteral("带格式，Shift+Enter 保留格式粘贴"));
}

TEST_F(ClipboardPreviewTextTest, EditorTakesTheFocusAtTheEndAndEditsTheWholeText)
{
    const QString longText = QString(12500, u'x') + QStringLiteral("尾");
    QString draft = longText;
    QWidget window;
    window.resize(320, 240);
    auto* section = new ClipboardPreviewEditorSection(
        draft, [&](const QString& text) { draft = text; }, &window);
    section->resize(320, 240);
    ClipboardEditableTextView* view = section->editor()->textView();
    window.show();
    deliver();
    EXPECT_EQ(window.focusWidget(), view);
    EXPECT_EQ(view->textCursor().position(), longText.size());

    // Typing goes out whole, past the preview's limit; the same text coming back leaves the caret.
    QTest::keyClicks(view, QStringLiteral("\"--\""));
    EXPECT_EQ(draft, longText + QStringLiteral("\"--\""));
    const int caret = view->textCursor().position();
    section->editor()->setText(draft);
    EXPECT_EQ(view->textCursor().position(), caret);
    view->undo();
    EXPECT_NE(draft, longText + QStringLiteral("\"--\""));

    // A new draft from outside replaces the text.
    section->editor()->setText(QStringLiteral("new"));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("new"));
}

TEST_F(ClipboardPreviewTextTest, RichTextPastedIntoTheEditorArrivesAsPlainText)
{
    QString draft;
    ClipboardEditableText editor(QString(), [&](const QString& text) { draft = text; });
    editor.resize(300, 100);
    editor.show();
    deliver();

    QMimeData rich;
    rich.setHtml(QStringLiteral("<b>粗体</b> and <i>italic</i>"));
    rich.setText(QStringLiteral("粗体 and italic"));
    editor.textView()->insertFromMimeData(&rich);
    QMimeData htmlOnly;
    htmlOnly.setHtml(QStringLiteral("<p><span style=\"color:red\">red</span></p>"));
    editor.textView()->insertFromMimeData(&htmlOnly);

    EXPECT_EQ(draft, QStringLiteral("粗体 and italicred"));
    const QTextBlock block = editor.textView()->document()->firstBlock();
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        EXPECT_FALSE(fragment.fragment().charFormat().fontWeight() > QFont::Normal);
        EXPECT_FALSE(fragment.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
    }
}
