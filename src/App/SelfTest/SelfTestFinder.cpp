// The Finder keys on a small folder tree of the test's own: F2 renames, Backspace goes up a level,
// Enter opens a folder, and Control-X then Control-V moves a file.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestDetail.h"
#include "Platform/RawInput.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/PrivateTemporary.h"
#include "Shared/Window/FocusInspector.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <set>

namespace {

enum : std::uint16_t {
    finderKeyF2 = 120,
    finderKeyEscape = 53,
    finderKeyX = 7,
    finderKeyDelete = 51,
    finderKeyReturn = 36,
    finderKeyV = 9
};
const QString finderTestFile = QStringLiteral("测试文件.txt");

FocusKind currentFocusKind()
{
    const std::optional<AXUIElement> focused = FocusInspector().focusedElement();
    return focused ? FocusInspector::focusKind(*focused) : FocusKind::unknown;
}

QString focusKindName(FocusKind kind)
{
    switch (kind) {
    case FocusKind::text: return QStringLiteral("text");
    case FocusKind::browsing: return QStringLiteral("browsing");
    case FocusKind::other: return QStringLiteral("other");
    case FocusKind::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

}  // namespace

void SelfTest::revealInFinder(const QString& path, Answer then)
{
    Workspace::current().activateFileViewerSelecting({QUrl::fromLocalFile(path)});
    // A desktop's own file manager may keep its elements from accessibility: there its window in
    // front on the folder is what can be seen of the focus.
    const bool ownFileManager = !RawInput::current().holdsEveryEvent();
    const QString folder = QFileInfo(path).dir().dirName();
    // A file manager started now may take a while to show its window on a busy computer.
    waitUntil(
        revealSeconds,
        [this, ownFileManager, folder] {
            const auto front = Workspace::current().frontmostApplication();
            if (!front || front->bundleIdentifier != finderBundleID()) return false;
            const FocusKind kind = currentFocusKind();
            if (kind == FocusKind::unknown && ownFileManager) return titleNames(finderTitle(), folder);
            return kind == FocusKind::browsing;
        },
        std::move(then));
}

void SelfTest::finderTests(Next done)
{
    if (!config().keyboard.finderShortcuts) return done();
    say(L("— %@（K4）", DesktopWords::fileManagerInLines()));

    // Made exclusively inside the private temporary folder: a folder of that name that is already
    // there (another run in the same second, or one planted) is never reused or removed.
    const QString rootName = QStringLiteral("Tovrane自测-%1").arg(QDateTime::currentSecsSinceEpoch());
    const std::optional<PrivateTemporary::MadeFolder> root = PrivateTemporary::makeFolder(rootName);
    const QString a = root ? QDir(root->path).filePath(QStringLiteral("A")) : QString();
    const QString b = root ? QDir(root->path).filePath(QStringLiteral("B")) : QString();
    const QString file = QDir(a).filePath(finderTestFile);
    QString problem;
    if (!root) {
        problem = L("无法在临时文件夹里新建“%@”", rootName);
    } else if (!QDir().mkpath(a) || !QDir().mkpath(b)) {
        problem = L("无法新建文件夹");
    } else {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write("Tovrane") != 7) problem = out.errorString();
    }
    if (!problem.isEmpty()) {
        ++m_failed;
        say(L("❌ %@ 测试准备：%@", DesktopWords::fileManagerInLines(), problem));
        return done();
    }

    const QString movedFile = QDir(b).filePath(finderTestFile);
    auto cleanUp = [this, root = *root, rootName, done = std::move(done)] {
        const std::set<QString> titles{rootName, QStringLiteral("A"), QStringLiteral("B")};
        closeFinderWindows([&titles](const QString& title) {
            return std::any_of(titles.begin(), titles.end(),
                               [&title](const QString& folder) { return titleNames(title, folder); });
        });
        PrivateTemporary::removeFolder(root);
        done();
    };
    auto title = [this] { return finderTitle(); };
    auto titleDetail = [title] { return L("窗口标题：%@", title().value_or(QStringLiteral("?"))); };

    revealInFinder(file, [=, this](bool shown) {
        if (!shown) {
            ++m_failed;
            const auto front = Workspace::current().frontmostApplication();
            say(L("❌ %@ 焦点：选中文件后，焦点不在文件列表上（%@，前台：%@，窗口标题：%@）", DesktopWords::fileManagerInLines(),
                  focusKindName(currentFocusKind()), front && front->localizedName ? *front->localizedName : L("无"),
                  finderTitle().value_or(QStringLiteral("?"))));
            return cleanUp();
        }
        if (!RawInput::current().holdsEveryEvent()) {
            // The desktop's own file manager keeps its own keys: the program changes none of them.
            check(L("文件管理器显示选中的文件并在前台"), true, QString());
            for (const QString& name :
                 {L("F2 进入重命名"), L("Backspace 返回上一级"), L("Enter 打开文件夹"), L("Ctrl+X、Ctrl+V 移动文件")})
                skipCheck(name, L("这个桌面的文件管理器用它自己的按键，本程序不改写"));
            return cleanUp();
        }
        sequence({[this](Next next) { press(finderKeyF2, {}, 600, next); },
                  [this](Next next) {
                      check(L("F2 进入重命名"), currentFocusKind() == FocusKind::text,
                            L("焦点：%@", focusKindName(currentFocusKind())));
                      press(finderKeyEscape, {}, 500, next);
                  },
                  [this](Next next) { press(finderKeyX, {Mod::ctrl}, 700, next); },
                  [this](Next next) { press(finderKeyDelete, {}, 900, next); },
                  [=, this](Next next) {
                      check(L("Backspace 返回上一级"), titleNames(title(), rootName), titleDetail());
                      next();
                  }},
                 [=, this] {
                     revealInFinder(b, [=, this](bool shownB) {
                         if (!shownB) {
                             ++m_failed;
                             say(L("❌ %@ 焦点：选中文件夹 B 后焦点不在文件列表上", DesktopWords::fileManagerInLines()));
                             return cleanUp();
                         }
                         sequence({[this](Next next) { press(finderKeyReturn, {}, 900, next); },
                                   [=, this](Next next) {
                                       check(L("Enter 打开文件夹"), titleNames(title(), QStringLiteral("B")), titleDetail());
                                       press(finderKeyV, {Mod::ctrl}, 300, next);
                                   },
                                   [=, this](Next next) {
                                       waitUntil(
                                           3.0, [=] { return QFileInfo::exists(movedFile) && !QFileInfo::exists(file); },
                                           [=, this](bool moved) {
                                               check(L("Ctrl+X、Ctrl+V 移动文件"), moved,
                                                     L("A 里还有：%@，B 里有：%@",
                                                       SelfTestDetail::boolean(QFileInfo::exists(file)),
                                                       SelfTestDetail::boolean(QFileInfo::exists(movedFile))));
                                               next();
                                           });
                                   }},
                                  cleanUp);
                     });
                 });
    });
}
