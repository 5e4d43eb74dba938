#include "Capture/LongCaptureEditor.h"
#include "Platform/Sim/SimHost.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

class LongCaptureEditorTest : public ::testing::Test {
protected:
    LongCaptureEditorTest()
        : editor(CaptureImage{tall(), Size{100, 1000}}, CaptureAnnotations{}, Rect(0, 0, 300, 400), 1,
                 [this](const CaptureAnnotations& a) { done.push_back(a); }, [this] { ++backs; })
    {
        editor.show();
        QCoreApplication::processEvents();
    }
    static QImage tall()
    {
        QImage image(200, 2000, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }
    SimHost::Scope sim;
    std::vector<CaptureAnnotations> done;
    int backs = 0;
    LongCaptureEditor editor;
};

TEST_F(LongCaptureEditorTest, TheFooterFinishesOrCancelsExceptWhileApplying)
{
    // Opened at the bottom of the tall picture.
    QScrollBar* bar = editor.scroller()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    editor.doneButton()->click();
    editor.backButton()->click();
    EXPECT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].marks.empty());
    EXPECT_EQ(backs, 1);

    editor.setRendering(true);
    EXPECT_EQ(editor.doneButton()->text(), QStringLiteral("正在应用标注…"));
    EXPECT_FALSE(editor.doneButton()->isEnabled());
    editor.finish();
    editor.back();
    EXPECT_EQ(done.size(), 1u);
    EXPECT_EQ(backs, 1);

    editor.setRendering(false);
    EXPECT_EQ(editor.doneButton()->text(), QStringLiteral("完成标注"));
    EXPECT_TRUE(editor.doneButton()->isEnabled());
}

// Command-C finishes and Escape goes back, through the window's shortcuts.
TEST_F(LongCaptureEditorTest, CopyFinishesAndEscapeGoesBack)
{
    editor.activateWindow();
    QCoreApplication::processEvents();
    QTest::keyClick(editor.doneButton(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(done.size(), 1u);
    EXPECT_EQ(backs, 0);
    QTest::keyClick(editor.scroller(), Qt::Key_Escape);
    EXPECT_EQ(done.size(), 1u);
    EXPECT_EQ(backs, 1);
}
