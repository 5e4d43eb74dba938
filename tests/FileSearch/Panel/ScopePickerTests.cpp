#include "FileSearch/Panel/ScopePicker.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "Platform/Sim/SimHost.h"
#include "support/TestPaths.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using S = FileSearchScope;
using P = ScopePicker::Presentation;

const std::vector<FileSearchScope> everyScope{S::all, S::files, S::contents, S::system};

}  // namespace

// Labels and tool tips in every presentation: "文件" short, the title as tool tip everywhere.
TEST(ScopePicker, LabelsAndToolTips)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    ScopePicker picker;
    struct Case {
        P presentation;
        bool inFolder;
        QString filesText;  // the files button's text (empty: a symbol)
        QString filesTip;
        int padding;
    };
    for (const Case& c : std::vector<Case>{{P::fullTitles, false, QStringLiteral("文件与功能"), QStringLiteral("文件与功能"), 9},
                                           {P::fullTitles, true, QStringLiteral("文件"), QStringLiteral("文件"), 9},
                                           {P::shortTitles, false, QStringLiteral("文件"), QStringLiteral("文件与功能"), 7},
                                           {P::icons, false, QString(), QStringLiteral("文件与功能"), 0}}) {
        picker.update(S::all, everyScope, c.inFolder, c.presentation, [](FileSearchScope) {});
        QAbstractButton* files = picker.button(S::files);
        ASSERT_TRUE(files);
        EXPECT_EQ(files->text(), c.filesText);
        EXPECT_EQ(files->toolTip(), c.filesTip);
        EXPECT_EQ(files->accessibleName(), c.filesTip);
        EXPECT_EQ(picker.label(S::files, S(S::files).title(c.inFolder)).padding, c.padding);
        for (FileSearchScope scope : everyScope) EXPECT_FALSE(picker.button(scope)->toolTip().isEmpty());
    }
    picker.update(S::all, everyScope, false, P::icons, {});
    const std::vector<std::pair<FileSearchScope, QString>> symbols{{S::all, QStringLiteral("square.grid.2x2")},
                                                                   {S::files, QStringLiteral("folder")},
                                                                   {S::contents, QStringLiteral("text.alignleft")},
                                                                   {S::system, QStringLiteral("gearshape")}};
    for (const auto& [scope, symbol] : symbols) EXPECT_EQ(picker.label(scope, scope.title()).symbol, symbol);
    EXPECT_EQ(picker.accessibleName(), QStringLiteral("搜索范围"));
}

// Clicking calls choose, also for the selected scope; the selection follows the owner, not the
// click; hover lights a button without underlining it.
TEST(ScopePicker, ChoosingAndHovering)
{
    SimHost::Scope sim;
    ScopePicker picker;
    std::vector<FileSearchScope> chosen;
    picker.update(S::files, {S::files, S::system}, false, P::shortTitles, [&](FileSearchScope s) { chosen.push_back(s); });
    picker.show();
    QTest::mouseClick(picker.button(S::files), Qt::LeftButton);
    QTest::mouseClick(picker.button(S::system), Qt::LeftButton);
    EXPECT_EQ(chosen, (std::vector<FileSearchScope>{S::files, S::system}));
    EXPECT_TRUE(picker.button(S::files)->isChecked());  // still the owner's selection
    EXPECT_FALSE(picker.button(S::system)->isChecked());

    QAbstractButton* system = picker.button(S::system);
    auto* hover = system->findChild<HoverReader*>();
    ASSERT_TRUE(hover);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(system, &enter);
    hover->finishAnimation();
    EXPECT_TRUE(hover->isHovering());
    // The underline is the selected button's only: drawn at the bottom centre in the accent colour.
    const QImage hovered = system->grab().toImage();
    const QImage selected = picker.button(S::files)->grab().toImage();
    const auto bottomCentre = [](const QImage& image) { return image.pixelColor(image.width() / 2, image.height() - 1); };
    EXPECT_NE(bottomCentre(selected), bottomCentre(hovered));
    // The faint hover fill at the left edge, where neither button draws text.
    EXPECT_NE(hovered.pixel(2, hovered.height() / 2), selected.pixel(2, selected.height() / 2));
}
