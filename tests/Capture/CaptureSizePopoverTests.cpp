#include "Capture/CaptureSizePopoverView.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QSize>
#include <gtest/gtest.h>

namespace {

using P = CaptureSizePreset;

}  // namespace

// The canvas under the card: counts the presses that reach it.
class SizeCardCanvas : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The card on a canvas-like parent, shown, with every callback recorded.
class CaptureSizePopoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        canvas.resize(600, 500);
        card = new CaptureSizePopoverView(&canvas);
        card->onApplyPixelSize = [this](int w, int h) { applied.emplace_back(w, h); };
        card->onToggleRatioLock = [this](std::optional<double> r) { locks.push_back(r); };
        card->onAddPreset = [this](P p) { added.push_back(p); };
        card->onSelectPreset = [this](P p) { selected.push_back(p); };
        card->onRemovePreset = [this](P p) { removed.push_back(p); };
        card->onClose = [this] { ++closes; };
        canvas.show();
        card->show();
        card->move(40, 40);
        QApplication::setActiveWindow(&canvas);
    }
    // Types `text` over the field's text: ASCII as key clicks, anything else as an input method
    // commits it.
    void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        for (const QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClicks(field, QString(c));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(field, &commit);
            }
        }
    }

    SimHost::Scope sim;
    SizeCardCanvas canvas;
    CaptureSizePopoverView* card = nullptr;
    std::vector<std::pair<int, int>> applied;
    std::vector<std::optional<double>> locks;
    std::vector<P> added, selected, removed;
    int closes = 0;
};

TEST(CaptureSizePresetTest, ParsesTheStoredText)
{
    struct Case {
        const char* text;
        std::vector<P> expected;
    };
    for (const Case& c : {
             Case{"1920x1080, 1280 X 720 ,16：9", {{1920, 1080, false}, {1280, 720, false}, {16, 9, true}}},
             Case{"0x100,100x0,x100,100x,:9,100000x1,16:9:1,1920,,, ,abc", {}},
             Case{"1920x1080,16:9,1920x1080,16:9", {{1920, 1080, false}, {16, 9, true}}},
             Case{"1920*1080,1920×1080,4:3,4：3", {{1920, 1080, false}, {4, 3, true}}},
             Case{"+800x+600,00640x0480,99999:1,16x9,16:9",
                  {{800, 600, false}, {640, 480, false}, {99999, 1, true}, {16, 9, false}, {16, 9, true}}},
             Case{"\n12\u3000x\t34\n", {{12, 34, false}}},
         })
        EXPECT_EQ(P::parseList(QString::fromUtf8(c.text), 12), c.expected) << c.text;
    QStringList twenty;
    for (int i = 1; i <= 20; ++i) twenty << QStringLiteral("%1x%1").arg(i);
    const auto kept = P::parseList(twenty.join(QLatin1Char(',')), 12);
    ASSERT_EQ(kept.size(), 12u);
    EXPECT_EQ(kept.back(), (P{12, 12, false}));
    const QString defaults = QStringLiteral("1920x1080,1280x720,800x600,16:9,4:3,1:1");
    EXPECT_EQ(P::serialize(P::parseList(defaults, 12)), defaults);
    EXPECT_EQ((P{16, 9, true}).displayTitle(), QStringLiteral("16 : 9"));
    EXPECT_EQ((P{1920, 1080, false}).displayTitle(), QStringLiteral("1920 × 1080"));
    // A huge stored value: twelve presets, the rest never looked at.
    const QString huge = QStringLiteral("1x1,").repeated(1) + twenty.join(QLatin1Char(','))
                         + QString(4'000'000, QLatin1Char(','));
    EXPECT_EQ(P::parseList(huge, 12).size(), 12u);
}

TEST_F(CaptureSizePopoverTest, SizesAndLooks)
{
    card->update(0, 0, std::nullopt, {});
    EXPECT_EQ(card->size(), QSize(236, 40));
    EXPECT_TRUE(card->widthField->text().isEmpty());
    EXPECT_EQ(card->widthField->placeholderText(), QStringLiteral("W"));
    EXPECT_EQ(card->heightField->placeholderText(), QStringLiteral("H"));
    EXPECT_EQ(card->heightField->geometry(), QRect(84, 8, 58, 24));
    EXPECT_EQ(card->closeButton->geometry(), QRect(204, 8, 24, 24));
    EXPECT_EQ(card->lockButton->toolTip(), QStringLiteral("锁定宽高比"));
    EXPECT_EQ(card->addButton->accessibleName(), QStringLiteral("保存为预设尺寸"));
    EXPECT_EQ(card->closeButton->toolTip(), QStringLiteral("关闭（Esc）"));
    std::vector<P> six = P::parseList(QStringLiteral("1920x1080,1280x720,800x600,16:9,4:3,1:1"), 12);
    card->update(800, 600, std::nullopt, six);
    EXPECT_EQ(card->size(), QSize(236, 206));
    ASSERT_EQ(card->presetRows.size(), 6u);
    auto* first = card->presetRows[0]->findChild<QPushButton*>();
    auto* ratio = card->presetRows[3]->findChild<QPushButton*>();
    EXPECT_EQ(first->text(), QStringLiteral("  1920 × 1080   px"));
    EXPECT_EQ(ratio->text(), QStringLiteral("  16 : 9   比例"));
    EXPECT_EQ(card->presetRows[5]->geometry(), QRect(0, 130, 228, 26));
    EXPECT_EQ(card->presetRows[0]->findChild<QToolButton*>()->accessibleName(), QStringLiteral("删除预设"));
    // The rows' buttons report their preset; a stale tag does nothing.
    QTest::mouseClick(ratio, Qt::LeftButton);
    QTest::mouseClick(card->presetRows[5]->findChild<QToolButton*>(), Qt::LeftButton);
    card->pickPreset(6);
    card->removePreset(-1);
    EXPECT_EQ(selected, (std::vector<P>{{16, 9, true}}));
    EXPECT_EQ(removed, (std::vector<P>{{1, 1, true}}));
    // A press on the card's background stays on the card.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QTest::mouseClick(canvas.windowHandle(), Qt::LeftButton, {}, card->pos() + QPoint(150, 36));
    EXPECT_EQ(canvas.presses, 0);
    QTest::mouseClick(canvas.windowHandle(), Qt::LeftButton, {}, QPoint(500, 450));
    EXPECT_EQ(canvas.presses, 1);
}

TEST_F(CaptureSizePopoverTest, TypingFiltersAndFollowsALockedRatio)
{
    card->update(1920, 1080, 16.0 / 9.0, {});
    EXPECT_TRUE(card->ratioLocked());
    struct Case {
        bool widthField;
        const char* typed;
        const char* shown;
        const char* partner;
    };
    for (const Case& c : {
             Case{true, "1600", "1600", "900"}, Case{true, "1", "1", "1"},
             Case{false, "99999", "99999", "99999"},  // never above 99999
             Case{true, "12a34", "1234", "694"}, Case{true, "１６００", "1600", "900"},  // full-width digits of an input method
             Case{true, "٣2", "2", "1"},  // other number forms never parse: dropped
         }) {
        QLineEdit* field = c.widthField ? card->widthField : card->heightField;
        QLineEdit* other = c.widthField ? card->heightField : card->widthField;
        type(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(other->text(), QString::fromUtf8(c.partner)) << c.typed;
        EXPECT_EQ(card->leadWidth(), c.widthField);
    }
    EXPECT_TRUE(applied.empty());  // typing alone applies nothing
    type(card->widthField, QStringLiteral("１６００"));
    QTest::keyClick(card->widthField, Qt::Key_Return);
    EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{1600, 900}}));
    EXPECT_EQ(closes, 1);
}

TEST_F(CaptureSizePopoverTest, KeysInTheFields)
{
    card->update(800, 600, std::nullopt, {});
    struct Case {
        const char* start;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* result;
    };
    for (const Case& c : {
             Case{"99995", Qt::Key_Up, Qt::ShiftModifier, "99999"},
             Case{"1", Qt::Key_Down, {}, "1"},
             Case{"", Qt::Key_Down, {}, "1"},
             Case{"", Qt::Key_Up, {}, "1"},
             Case{"15", Qt::Key_Down, Qt::ShiftModifier, "5"},
             Case{"799", Qt::Key_Up, {}, "800"},
         }) {
        card->widthField->setText(QString::fromUtf8(c.start));
        applied.clear();
        QTest::keyClick(card->widthField, c.key, c.mods);
        EXPECT_EQ(card->widthField->text(), QString::fromUtf8(c.result)) << c.start;
        // Applied at once, without closing.
        EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{card->widthField->text().toInt(), 600}})) << c.start;
    }
    EXPECT_EQ(closes, 0);
    // Tab moves to the other field with its text selected.
    card->widthField->setFocus();
    QTest::keyClick(card->widthField, Qt::Key_Tab);
    EXPECT_TRUE(card->heightField->hasFocus());
    EXPECT_EQ(card->heightField->selectedText(), QStringLiteral("600"));
    // Return with an invalid field closes without applying; Esc closes.
    applied.clear();
    card->heightField->setText(QString());
    QTest::keyClick(card->heightField, Qt::Key_Return);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(closes, 1);
    QTest::keyClick(card->heightField, Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
}

TEST_F(CaptureSizePopoverTest, LockAndAddButton)
{
    std::vector<P> presets{{1600, 900, false}, {16, 9, true}};
    card->update(1920, 1080, std::nullopt, presets);
    EXPECT_TRUE(card->addButton->isEnabled());
    card->toggleLock();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_DOUBLE_EQ(*locks[0], 1920.0 / 1080.0);
    card->toggleLock();
    EXPECT_EQ(locks.back(), std::nullopt);
    // Locking with an invalid field keeps the previous ratio.
    card->heightField->setText(QString());
    card->toggleLock();
    EXPECT_DOUBLE_EQ(*locks.back(), 1920.0 / 1080.0);
    // An equal size preset blocks adding; a ratio preset 16 : 9 does not block 16 × 9.
    card->update(1600, 900, std::nullopt, presets);
    EXPECT_FALSE(card->addButton->isEnabled());
    card->update(16, 9, std::nullopt, presets);
    EXPECT_TRUE(card->addButton->isEnabled());
    card->saveCurrentPreset();
    EXPECT_EQ(added, (std::vector<P>{{16, 9, false}}));
    std::vector<P> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back({i, i, true});
    card->update(16, 9, std::nullopt, twelve);
    EXPECT_FALSE(card->addButton->isEnabled());
    card->update(0, 9, std::nullopt, {});
    EXPECT_FALSE(card->addButton->isEnabled());
    card->saveCurrentPreset();
    EXPECT_EQ(added.size(), 1u);
    // Without callbacks nothing happens beyond the card itself.
    CaptureSizePopoverView bare;
    bare.update(10, 10, std::nullopt, {{1, 1, true}});
    bare.toggleLock();
    bare.saveCurrentPreset();
    bare.pickPreset(0);
    bare.closeTapped();
    EXPECT_TRUE(bare.ratioLocked());
}
