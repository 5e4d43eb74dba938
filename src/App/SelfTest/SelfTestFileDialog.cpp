// The search panel inside another application's open dialog: a folder found in the panel moves the
// dialog there, the keyboard goes back to the dialog, the pasteboard is left alone, and the dialog
// is no longer driven once its application has gone to the back. The dialog belongs to a fixture
// application that the fixture script starts beside the program.
#include "App/SelfTest/SelfTest.h"

#include "FileSearch/Places/FileDialogTarget.h"
#include "Platform/Pasteboard.h"
#include "Platform/Pointer.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <memory>

namespace {

const QString dialogFixtureBundleID = QStringLiteral("com.tovrane.SelfTestFileDialog");
constexpr std::uint16_t dialogReturnKey = 36;

struct FileDialogRun {
    SelfTest::FileSearch* search = nullptr;
    int fixture = 0;
    QString folder;
    QString marker;
    std::int64_t pasteboardMark = 0;
    SelfTest::Next done;
};

bool dialogFixtureActive(const FileDialogRun& run) { return Workspace::current().isActive(run.fixture); }

bool dialogFirstResultIs(SelfTest::FileSearch* search, const QString& path)
{
    const std::vector<QString> results = search->results();
    return !results.empty() && results.front() == path;
}

}  // namespace

void SelfTest::fileDialogTest(Next done)
{
    const qsizetype at = m_arguments.indexOf(QStringLiteral("--self-test-file-dialog"));
    FileSearch* search = fileSearch();
    const std::vector<Workspace::RunningApplication> fixtures = Workspace::current().runningApplications(dialogFixtureBundleID);
    if (!search || !search->isBuilt() || at < 0 || at + 2 >= m_arguments.size() || fixtures.empty()) {
        ++m_failed;
        say(L("❌ 对话框测试：请运行 scripts/selftest-file-dialog"));
        return done();
    }
    auto run = std::make_shared<FileDialogRun>();
    run->search = search;
    run->fixture = fixtures.front().pid;
    run->folder = QDir::cleanPath(QFileInfo(m_arguments[at + 1]).absoluteFilePath());
    run->marker = m_arguments[at + 2];
    run->done = std::move(done);
    const bool isolated = m_arguments.contains(QStringLiteral("--isolated-summon"));
    const bool fromFinder = m_arguments.contains(QStringLiteral("--from-finder"));

    auto failLine = [this](const QString& line) {
        ++m_failed;
        say(line);
    };
    auto end = [run] {
        run->search->hide();
        Next finished = std::move(run->done);
        if (finished) finished();
    };

    // 2: the fixture in front with its dialog.
    Workspace::current().activate(run->fixture);
    waitUntil(
        3, [run] { return dialogFixtureActive(*run) && FileDialogTarget::focused().has_value(); },
        [=, this](bool ready) {
            if (!ready) {
                failLine(L("❌ 对话框测试：未找到测试应用的原生文件面板"));
                Next finished = std::move(run->done);
                return finished();
            }
            // 3, 4
            run->pasteboardMark = Pasteboard::current().changeCount();
            auto summoned = [=, this] {
                // 5: the search field.
                waitUntil(
                    3, [search] { return search->fieldFocused(); },
                    [=, this](bool focused) {
                        if (!focused) {
                            failLine(L("❌ 输入：未找到搜索输入框"));
                            return end();
                        }
                        // 7 and 8, once a folder was chosen.
                        auto backInDialog = [=, this] {
                            waitUntil(
                                6,
                                [run, search] {
                                    return QFileInfo::exists(run->marker) && !search->panelVisible() && dialogFixtureActive(*run)
                                           && FileDialogTarget::focused().has_value();
                                },
                                [=, this](bool back) {
                                    check(L("选中结果后返回原生文件面板"), back, QString());
                                    check(L("保留剪贴板"), Pasteboard::current().changeCount() == run->pasteboardMark, QString());
                                    const std::optional<FileDialogTarget> target = back ? FileDialogTarget::focused()
                                                                                        : std::nullopt;
                                    if (!target) return end();
                                    Workspace& workspace = Workspace::current();
                                    workspace.hide(run->fixture);
                                    waitUntil(
                                        2, [run] { return !dialogFixtureActive(*run); },
                                        [=, this](bool away) {
                                            if (!away) {
                                                failLine(L("❌ 切换窗口：测试面板仍在前台"));
                                                Workspace::current().unhide(run->fixture);
                                                return end();
                                            }
                                            target->navigate(QUrl::fromLocalFile(run->folder),
                                                             [=, this](FileDialogTarget::Navigation result) {
                                                                 check(L("切走后停止对原面板的操作"),
                                                                       result == FileDialogTarget::Navigation::failed, QString());
                                                                 Workspace::current().unhide(run->fixture);
                                                                 end();
                                                             });
                                        });
                                });
                        };
                        if (!fromFinder) {
                            search->insertText(run->folder);
                            waitUntil(
                                5, [run, search] { return dialogFirstResultIs(search, run->folder); },
                                [=, this](bool found) {
                                    if (!found) {
                                        failLine(
                                            L("❌ 结果：测试输入是否到达：%@，匹配项：%ld",
                                              search->query() == run->folder ? QStringLiteral("true") : QStringLiteral("false"),
                                              long(search->results().size())));
                                        return end();
                                    }
                                    search->sendKeyToPanel(dialogReturnKey, QStringLiteral("\r"));
                                    backInDialog();
                                });
                            return;
                        }
                        // 6, the Finder variant: Return in the empty field takes the Finder's folder.
                        check(L("无需输入关键词"), search->fieldText().isEmpty() && search->query().isEmpty(), QString());
                        search->sendKeyToPanel(dialogReturnKey, QStringLiteral("\r"));
                        waitUntil(
                            3, [search] { return !search->panelVisible() || search->finderAccessDenied(); },
                            [=, this](bool) {
                                if (!search->finderAccessDenied()) return backInDialog();
                                const bool kept = search->panelKey() && search->query().isEmpty() && dialogFixtureActive(*run);
                                check(L("访达未授权时保留原面板供搜索"), kept, QString());
                                if (!kept) return end();
                                search->insertText(run->folder);
                                waitUntil(
                                    5, [run, search] { return dialogFirstResultIs(search, run->folder); },
                                    [=, this](bool found) {
                                        if (!found) {
                                            failLine(L("❌ 未授权时搜索目录：找不到测试目录"));
                                            return end();
                                        }
                                        search->sendKeyToPanel(dialogReturnKey, QStringLiteral("\r"));
                                        backInDialog();
                                    });
                            });
                    });
            };
            if (isolated) {
                search->summon(ScreenGeometry::appKitRect(Rect(Pointer::current().location(), Size{0, 0})).origin);
                return summoned();
            }
            doubleTapControl(summoned);
        });
}
