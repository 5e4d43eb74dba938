#include "FileSearch/Panel/DialogFolderSource.h"
#include "FileSearch/Panel/FileAction.h"
#include "FileSearch/Panel/FileRowButton.h"
#include "FileSearch/Panel/FileSearchScope.h"
#include "FileSearch/Panel/LauncherRow.h"
#include "FileSearch/Panel/SystemFeature.h"
#include "Shared/AppBundle.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/Localization.h"
#include "support/TestPaths.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <unordered_set>

namespace {

using Destination = SystemFeature::Destination;

FileSearchResult result(const QString& path, double score, std::optional<QString> snippet = std::nullopt)
{
    FileSearchResult r;
    r.path = path;
    r.name = path.section(QLatin1Char('/'), -1);
    r.score = score;
    r.snippet = std::move(snippet);
    return r;
}

PinnedSearchFolder folder(const QString& path, const QString& name) { return {path, name}; }

}  // namespace

TEST(LauncherRow, IdentitiesKeepTheSelectionAcrossUpdates)
{
    const QString path = QStringLiteral("/Users/me/Projects");
    const SystemFeature& bluetooth = SystemFeature::catalog().at(1);
    const SystemFeature sameDestination(QStringLiteral("别的标题"),
                                        Destination::pane(QStringLiteral("com.apple.BluetoothSettings")),
                                        QStringLiteral("gearshape"), QString(), QString(), QString());
    struct Case {
        const char* what;
        LauncherRow a, b;
        bool same;
    };
    const Case cases[] = {
        {"files with one path, other scores and snippets", LauncherRow::file(result(path, 3)),
         LauncherRow::file(result(path, 9, QStringLiteral("…摘要…"))), true},
        {"files with other paths", LauncherRow::file(result(path, 3)), LauncherRow::file(result(path + QLatin1Char('/'), 3)),
         false},
        {"dialog folders from different sources",
         LauncherRow::dialogFolder(folder(path, QStringLiteral("a")), DialogFolderSource::finder),
         LauncherRow::dialogFolder(folder(path, QStringLiteral("b")), DialogFolderSource::recent), true},
        {"a project and a dialog folder", LauncherRow::project(folder(path, QStringLiteral("a"))),
         LauncherRow::dialogFolder(folder(path, QStringLiteral("a")), DialogFolderSource::pinned), false},
        {"a file and a project", LauncherRow::file(result(path, 1)), LauncherRow::project(folder(path, QStringLiteral("a"))),
         false},
        {"projects with one path", LauncherRow::project(folder(path, QStringLiteral("a"))),
         LauncherRow::project(folder(path, QStringLiteral("b"))), true},
        {"windows with one number, other titles", LauncherRow::finderWindow(42, QStringLiteral("下载")),
         LauncherRow::finderWindow(42, QStringLiteral("文稿")), true},
        {"windows with other numbers", LauncherRow::finderWindow(42, QStringLiteral("下载")),
         LauncherRow::finderWindow(43, QStringLiteral("下载")), false},
        {"a feature and another record of its destination", LauncherRow::feature(bluetooth),
         LauncherRow::feature(sameDestination), true},
        {"two features", LauncherRow::feature(bluetooth), LauncherRow::feature(SystemFeature::catalog().at(0)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.id() == c.b.id(), c.same);
        if (c.same) {
            EXPECT_EQ(std::hash<LauncherRow::ID>()(c.a.id()), std::hash<LauncherRow::ID>()(c.b.id()));
            EXPECT_EQ(qHash(c.a.id()), qHash(c.b.id()));
        }
    }
    EXPECT_EQ(LauncherRow::feature(bluetooth).id(), LauncherRow::ID::feature(bluetooth.destination()));
    EXPECT_EQ(LauncherRow::finderWindow(7, QString()).id().value(), LauncherRow::Case::finderWindow);

    // Identities key sets, as the selection and the return points use them.
    QSet<LauncherRow::ID> ids{LauncherRow::ID::file(path), LauncherRow::ID::project(path), LauncherRow::ID::dialogFolder(path),
                              LauncherRow::ID::finderWindow(1), LauncherRow::ID::feature(Destination::settingsApp())};
    EXPECT_EQ(ids.size(), 5);
    EXPECT_TRUE(ids.contains(LauncherRow::dialogFolder(folder(path, QString()), DialogFolderSource::finder).id()));
}

TEST(LauncherRow, DestinationsCompareByCaseThenText)
{
    EXPECT_EQ(Destination::pane(QStringLiteral("x")), Destination::pane(QStringLiteral("x")));
    EXPECT_NE(Destination::pane(QStringLiteral("x")), Destination::utility(QStringLiteral("x")));
    EXPECT_NE(Destination::pane(QStringLiteral("x")), Destination::pane(QStringLiteral("X")));
    EXPECT_EQ(Destination::settingsApp(), Destination::settingsApp());
    EXPECT_NE(Destination::settingsApp(), Destination::utility(QString()));
    const std::unordered_set<Destination> set{Destination::pane(QStringLiteral("x")), Destination::utility(QStringLiteral("x")),
                                              Destination::pane(QStringLiteral("x"))};
    EXPECT_EQ(set.size(), 2u);
}

TEST(FileSearchScope, RawValuesAndTitles)
{
    SimHost::Scope sim;  // the interface language is read from its defaults
    for (int raw : {-1, 4, 100}) EXPECT_FALSE(FileSearchScope::fromRawValue(raw).has_value()) << raw;
    for (int raw = 0; raw <= 3; ++raw) {
        const auto scope = FileSearchScope::fromRawValue(raw);
        ASSERT_TRUE(scope.has_value());
        EXPECT_EQ(scope->value(), FileSearchScope::allCases[size_t(raw)]);
        EXPECT_EQ(scope->id(), raw);
    }
    struct Case {
        FileSearchScope scope;
        const char* title;
        const char* inFolder;
    };
    const Case cases[] = {
        {FileSearchScope::all, "全部", "全部"},
        {FileSearchScope::files, "文件与功能", "文件"},
        {FileSearchScope::contents, "内容", "内容"},
        {FileSearchScope::system, "系统", "系统"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.scope.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.scope.title(false), QString::fromUtf8(c.title));
        EXPECT_EQ(c.scope.title(true), QString::fromUtf8(c.inFolder));
    }
}

TEST(FileSearchScope, TitlesAndCaptionsAreLocalised)
{
    SimHost::Scope sim;  // the interface language is read from its defaults
    Localization::settle({QStringLiteral("en")}, AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
    EXPECT_EQ(FileSearchScope(FileSearchScope::files).title(), QStringLiteral("Files & Features"));
    EXPECT_EQ(DialogFolderSource(DialogFolderSource::finder).title(), QStringLiteral("Current Finder Folder"));
    EXPECT_EQ(SystemFeature::catalog().at(25).category(), QStringLiteral("System Tool"));
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    EXPECT_EQ(DialogFolderSource(DialogFolderSource::pinned).title(), QStringLiteral("常用项目夹"));
    EXPECT_EQ(DialogFolderSource(DialogFolderSource::recent).title(), QStringLiteral("最近前往"));
}

TEST(FileRowButton, SlotsKeyByPathAndButton)
{
    const QString path = QStringLiteral("/tmp/a.txt");
    const FileRowButton::Slot reveal{path, FileRowButton::reveal};
    const FileRowButton::Slot copy{path, FileRowButton::copy};
    EXPECT_NE(reveal, copy);
    EXPECT_EQ(reveal, (FileRowButton::Slot{QString(path), FileRowButton::reveal}));  // another row instance
    QHash<FileRowButton::Slot, int> frames;
    frames.insert(reveal, 1);
    frames.insert(copy, 2);
    frames.insert({path, FileRowButton::delete_}, 3);
    frames.insert({QStringLiteral("/tmp/a.txt"), FileRowButton::reveal}, 4);
    EXPECT_EQ(frames.size(), 3);
    EXPECT_EQ(frames.value(reveal), 4);
    EXPECT_EQ(std::hash<FileRowButton::Slot>()(reveal), std::hash<FileRowButton::Slot>()({path, FileRowButton::reveal}));

    // Actions: only "open with" carries its application.
    EXPECT_EQ(FileAction::openWith(QUrl::fromLocalFile(QStringLiteral("/Applications/A.app"))),
              FileAction::openWith(QUrl::fromLocalFile(QStringLiteral("/Applications/A.app"))));
    EXPECT_NE(FileAction::openWith(QUrl::fromLocalFile(QStringLiteral("/Applications/A.app"))),
              FileAction::openWith(QUrl::fromLocalFile(QStringLiteral("/Applications/B.app"))));
    EXPECT_NE(FileAction(FileAction::Case::open), FileAction(FileAction::Case::reveal));
}
