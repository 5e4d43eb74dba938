#include "FileSearch/Panel/SystemFeature.h"
#include "FileSearch/Panel/SystemFeatureQuery.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

const SystemFeature& row(int position) { return SystemFeature::catalog().at(size_t(position - 1)); }

}  // namespace

TEST(SystemFeatureFolding, KeepsLettersAndNumbersFoldedAndLowerCased)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Wi-Fi"), QStringLiteral("wifi")},
        {QStringLiteral("Printers & Scanners"), QStringLiteral("printersscanners")},
        {QStringLiteral("ip address"), QStringLiteral("ipaddress")},
        {QStringLiteral("ip地址"), QStringLiteral("ip地址")},
        {QStringLiteral("can't connect to wifi"), QStringLiteral("cantconnecttowifi")},
        {QStringLiteral("Ｗｉ－Ｆｉ"), QStringLiteral("wifi")},  // full width
        {QStringLiteral("ｶﾒﾗ１２"), QStringLiteral("カメラ12")},  // half width
        {QStringLiteral("Café"), QStringLiteral("cafe")},  // composed
        {QStringLiteral("Cafe\u0301 Ü"), QStringLiteral("cafeu")},  // decomposed
        {QStringLiteral("STRASSE Straße"), QStringLiteral("strassestrasse")},  // full case folding
        {QStringLiteral("Ⅻ ½ ٣"), QStringLiteral("ⅻ½٣")},  // numbers of every kind
        {QStringLiteral("怎么打开蓝牙？！"), QStringLiteral("怎么打开蓝牙")},
        {QStringLiteral("👍 ✓ — …"), QString()},
        {QString(), QString()},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(SystemFeatureQuery::fold(text), folded) << text.toStdString();
}

TEST(SystemFeatureFolding, WordsSplitAtBarsAndDropWhatFoldsToNothing)
{
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("a||b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("|"), {}},
        {QString(), {}},
        {QStringLiteral("a|!|b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("Dark Mode|dark mode|深色"),
         {QStringLiteral("darkmode"), QStringLiteral("darkmode"), QStringLiteral("深色")}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(SystemFeature::words(text), words) << text.toStdString();
}

TEST(SystemFeatureCatalog, HoldsTheFortyOneFeaturesInOrderEachWithItsOwnDestination)
{
    const auto& catalog = SystemFeature::catalog();
    ASSERT_EQ(catalog.size(), 41u);
    EXPECT_EQ(row(1).title(), QStringLiteral("无线局域网"));
    EXPECT_EQ(row(2).title(), QStringLiteral("蓝牙"));
    EXPECT_EQ(row(26).title(), QStringLiteral("活动监视器"));
    EXPECT_EQ(row(41).title(), QStringLiteral("系统设置"));
    EXPECT_EQ(row(41).symbol(), QStringLiteral("gearshape"));

    QSet<SystemFeature::Destination> destinations;
    for (const SystemFeature& f : catalog) {
        SCOPED_TRACE(f.title().toStdString());
        destinations.insert(f.id());
        EXPECT_EQ(f.foldedTitle(), f.title());  // Chinese titles fold to themselves
        EXPECT_EQ(f.pinyin().lowercased(), f.title());
        EXPECT_FALSE(f.aliases().isEmpty());
        EXPECT_TRUE(Symbol::names().contains(f.symbol()));
        EXPECT_TRUE(f.destination().url().isValid());
    }
    EXPECT_EQ(destinations.size(), 41);
    // Panes are 1 to 25 and 29 to 40, utilities 26 to 28, the settings application 41.
    for (int i = 1; i <= 41; ++i) {
        const auto expected = i >= 26 && i <= 28 ? SystemFeature::Destination::Case::utility
                              : i == 41          ? SystemFeature::Destination::Case::settingsApp
                                                 : SystemFeature::Destination::Case::pane;
        EXPECT_EQ(row(i).destination().value(), expected) << i;
    }
}

TEST(SystemFeatureCatalog, DerivesItsMatchingFormsOnce)
{
    for (int i : {18, 28, 34, 35, 40, 41}) {
        EXPECT_TRUE(row(i).subjects().isEmpty()) << i;
        EXPECT_TRUE(row(i).needs().isEmpty()) << i;
    }
    EXPECT_EQ(row(41).aliases(),
              (QStringList{QStringLiteral("systemsettings"), QStringLiteral("系统偏好设置"), QStringLiteral("控制面板"),
                           QStringLiteral("controlpanel"), QStringLiteral("systempreferences"), QStringLiteral("xtsz"),
                           QStringLiteral("xitongshezhi")}));
    EXPECT_EQ(row(1).subjects(), (QStringList{QStringLiteral("wifi"), QStringLiteral("无线网"), QStringLiteral("无线网络"),
                                              QStringLiteral("网络"), QStringLiteral("网"), QStringLiteral("热点")}));
    EXPECT_EQ(row(10).needs().mid(7), (QStringList{QStringLiteral("turnon"), QStringLiteral("turnoff"), QStringLiteral("enable"),
                                                   QStringLiteral("switchto")}));

    // A title without readings still gets both pinyin aliases, empty; they never match.
    const SystemFeature latin(QStringLiteral("Zz-Top"), SystemFeature::Destination::pane(QStringLiteral("x")),
                              QStringLiteral("gearshape"), QStringLiteral("Band"), QString(), QString());
    EXPECT_EQ(latin.foldedTitle(), QStringLiteral("zztop"));
    EXPECT_EQ(latin.pinyin().lowercased(), QStringLiteral("zz-top"));
    ASSERT_EQ(latin.aliases().size(), 3);
    EXPECT_EQ(latin.aliases().at(0), QStringLiteral("band"));
}

TEST(SystemFeatureCatalog, CategoriesAndAddresses)
{
    SimHost::Scope sim;  // the interface language is read from its defaults
    EXPECT_EQ(row(26).category(), QStringLiteral("系统工具"));
    EXPECT_EQ(row(41).category(), QStringLiteral("系统设置"));
    EXPECT_EQ(row(1).category(), QStringLiteral("系统设置"));

    EXPECT_EQ(row(1).destination().url().toString(),
              QStringLiteral("x-apple.systempreferences:com.apple.wifi-settings-extension"));
    EXPECT_EQ(row(9).destination().url().toString(),
              QStringLiteral("x-apple.systempreferences:com.apple.Displays-Settings.extension?nightShiftSection"));
    const QUrl activityMonitor = row(26).destination().url();
    EXPECT_TRUE(activityMonitor.isLocalFile());
    EXPECT_EQ(activityMonitor.toLocalFile(), QStringLiteral("/System/Applications/Utilities/Activity Monitor.app"));
    EXPECT_EQ(activityMonitor.toString(), QStringLiteral("file:///System/Applications/Utilities/Activity Monitor.app"));
    EXPECT_EQ(row(41).destination().url().toLocalFile(), QStringLiteral("/System/Applications/System Settings.app"));
}
