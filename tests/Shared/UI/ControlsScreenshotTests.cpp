#include "Platform/Sim/SimHost.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/IconBadge.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SearchField.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/ShortcutRecorderButton.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/VisualEffect.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include "support/TestPaths.h"

namespace {

QString screenshotFolder()
{
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/controls");
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
}

// The pixels of `image` inside `rect` that differ from its corner pixel: something was drawn.
int drawnPixels(const QImage& image, const QRect& rect)
{
    const QRgb background = image.pixel(rect.topLeft());
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) n += image.pixel(x, y) != background ? 1 : 0;
    return n;
}

// A row of chips in one state each, a destructive chip, an icon button and a link.
QWidget* chipRow(QWidget* parent, std::vector<StyledButton*>& chips)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(8);
    const std::tuple<const char*, bool, bool, bool, bool> states[] = {
        // label, destructive, hovered, pressed, enabled
        {"静止", false, false, false, true}, {"悬停", false, true, false, true}, {"按下", false, false, true, true},
        {"停用", false, true, false, false}, {"删除", true, false, false, true}, {"删除悬停", true, true, false, true},
    };
    for (const auto& [label, destructive, hovered, pressed, enabled] : states) {
        auto* chip = new StyledButton(ChipButtonStyle{ButtonShape::capsuleShape(), destructive}, QString::fromUtf8(label), row);
        chip->setEnabled(enabled);
        chip->setDown(pressed);
        chip->hoverReader().state().setHovered(hovered);
        chip->hoverReader().finishAnimation();
        layout->addWidget(chip);
        chips.push_back(chip);
    }
    auto* icon = new StyledButton(HoverIconStyle{Theme::tint(Theme::Tint::red, row->palette())}, QString(), row);
    icon->setIcon(Symbol::icon(QStringLiteral("xmark"), 14));
    icon->setIconSize({14, 14});
    layout->addWidget(icon);
    auto* link = new StyledButton(HoverLinkStyle{Theme::tint(Theme::Tint::blue, row->palette())}, QStringLiteral("打开系统设置"),
                                  row);
    link->hoverReader().state().setHovered(true);
    link->hoverReader().finishAnimation();
    layout->addWidget(link);
    layout->addStretch();
    return row;
}

}  // namespace

TEST(ControlsScreenshot, RendersEveryControlWithChineseTextAndNothingClipped)
{
    SimHost::Scope sim;
    ASSERT_TRUE(
        QFontDatabase::families(QFontDatabase::SimplifiedChinese).join(QLatin1Char(',')).contains(QLatin1String("Noto Sans CJK")))
        << "the Noto CJK fonts are missing: run scripts/setup";

    VisualEffect page(VisualEffect::Material::windowBackground);
    page.resize(560, 10);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(14);

    auto* header = new SettingsPageHeader(
        SettingsTab::clipboard,
        QStringLiteral("复制过的文字、图片和文件都会留在这里，可以按来源应用、类型和分组筛选，用拼音首字母搜索，"
                       "还能通过局域网加密同步到你的其他电脑。"),
        new QPushButton(QStringLiteral("清空历史")), &page);
    layout->addWidget(header);

    std::vector<StyledButton*> chips;
    layout->addWidget(chipRow(&page, chips));

    auto* badges = new QHBoxLayout;
    for (auto tab : SettingsTab::allCases) {
        const SettingsTab t(tab);
        badges->addWidget(new IconBadge(t.badgeSymbol(), t.badgeTint(page.palette()), 28, &page));
    }
    badges->addStretch();
    layout->addLayout(badges);

    auto* info = new InfoRow(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("<i>需要辅助功能权限</i>"),
                             QStringLiteral("没有这个权限时，快捷键和鼠标侧键都不起作用。请在系统设置的“隐私与安全性”里打开它，"
                                            "然后回到这里。"),
                             &page);
    layout->addWidget(info);

    auto* recorders = new QHBoxLayout;
    auto* idle = new ShortcutRecorderButton(&page);
    idle->setShortcut(WinShortcut{9, 1 | 8});
    auto* empty = new ShortcutRecorderButton(&page);
    auto* recording = new ShortcutRecorderButton(&page);
    recorders->addWidget(idle);
    recorders->addWidget(empty);
    recorders->addWidget(recording);
    recorders->addStretch();
    layout->addLayout(recorders);

    SearchField description;
    QString query = QStringLiteral("报告 2024");
    description.text = [&] { return query; };
    description.setText = [&](const QString& q) { query = q; };
    description.placeholder = QStringLiteral("搜索剪贴板历史");
    description.fontSize = 15;
    auto* search = new SearchFieldView(description, &page);
    search->update(description);
    auto* emptySearch = new SearchFieldView(SearchField{{}, {}, QStringLiteral("搜索剪贴板历史"), -1, 15, {}, {}, {}, {}}, &page);
    layout->addWidget(search);
    layout->addWidget(emptySearch);

    page.resize(560, layout->totalHeightForWidth(560));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    recording->click();
    ASSERT_TRUE(recording->isRecording());
    page.resize(560, layout->totalHeightForWidth(560));
    QCoreApplication::processEvents();

    const QImage image = page.grab().toImage();
    const QString path = screenshotFolder() + QStringLiteral("/controls.png");
    ASSERT_TRUE(image.save(path));

    // Nothing clipped: every label and button is as large as its content needs, inside the page.
    const QRect pageRect = page.rect();
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_TRUE(pageRect.contains(QRect(label->mapTo(&page, QPoint(0, 0)), label->size())));
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        } else {
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_GE(button->height(), button->minimumSizeHint().height());
    }
    // Chinese text was drawn: the subtitle's and the info row's areas hold ink.
    for (QWidget* w : {static_cast<QWidget*>(header->subtitleLabel()), static_cast<QWidget*>(info->detailLabel())}) {
        const QRect r(w->mapTo(&page, QPoint(0, 0)), w->size());
        EXPECT_GT(drawnPixels(image, r), r.width() * r.height() / 40);
    }
    // The hovered chip is darker than the resting one; the pressed one darker still.
    auto centreOf = [&](QWidget* w) { return image.pixel(w->mapTo(&page, QPoint(4, w->height() / 2))); };
    EXPECT_LT(qRed(centreOf(chips[1])), qRed(centreOf(chips[0])));
    EXPECT_LT(qRed(centreOf(chips[2])), qRed(centreOf(chips[1])));
    EXPECT_GE(qRed(centreOf(chips[3])), qRed(centreOf(chips[0])));  // disabled while hovered: no hover fill

    // A page header alone at a narrow width wraps its subtitle onto several lines.
    SettingsPageHeader narrow(SettingsTab::corvel, header->subtitleLabel()->text(), new QPushButton(QStringLiteral("反馈")));
    narrow.show();
    narrow.resize(360, narrow.heightForWidth(360));
    QCoreApplication::processEvents();
    ASSERT_TRUE(narrow.grab().toImage().save(screenshotFolder() + QStringLiteral("/header-narrow.png")));
    EXPECT_GE(narrow.subtitleLabel()->height(), narrow.subtitleLabel()->heightForWidth(narrow.subtitleLabel()->width()));
}
