// The file search panel as a user drives it: summoned by a double Control, queries pasted and typed,
// the clipboard history handed over, and the actions of a result row (its menu, its buttons, a
// click). The fixture lives in a folder of its own on the Desktop and goes with the run.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestDetail.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "ClipboardStore/ClipboardCapture.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/MenuTracking.h"
#include "Platform/Pasteboard.h"
#include "Platform/RunningApplication.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QStandardPaths>
#include <QStyleHints>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SearchRowButton = SelfTest::FileSearch::RowButton;

constexpr std::uint16_t searchKeyA = 0;
constexpr std::uint16_t searchKeyV = 9;
constexpr std::uint16_t searchKeyReturn = 36;
constexpr std::uint16_t searchKeyDelete = 51;
constexpr std::uint16_t searchKeyEscape = 53;

// Counts the left-button releases that reach the program's windows from its creation on: a
// posted click has gone all the way through the event stream once its release is counted.
class SearchClickCounter final : public QObject {
public:
    SearchClickCounter()
    {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~SearchClickCounter() override
    {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }
    int releases() const { return m_releases; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched->isWindowType()
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ++m_releases;
        return false;
    }

private:
    int m_releases = 0;
};

QString searchSystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Makes the folder exclusively (an entry of that name is an error); the system's description on failure.
// The fixture folder is known by what it is (device and inode), so that only the folder the run
// made is ever removed.
bool makeFixtureFolder(const QString& path, dev_t& device, ino_t& inode, QString& error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0755) != 0) {
        error = searchSystemError(errno);
        return false;
    }
    struct stat info { };
    if (::lstat(native.constData(), &info) != 0) {
        error = searchSystemError(errno);
        return false;
    }
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

// Removes the fixture with everything in it while it is still the folder made: the same device and
// inode, a real folder and not a link.
void removeFixtureFolder(const QString& path, dev_t device, ino_t inode)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode) || info.st_dev != device || info.st_ino != inode) return;
    QDir(path).removeRecursively();
}

// Makes a folder with its missing parents; the system's description on failure.
bool searchMakePath(const QString& path, QString& error)
{
    QString built;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(built);
        if (::mkdir(native.constData(), 0755) == 0 || errno == EEXIST) continue;
        error = searchSystemError(errno);
        return false;
    }
    if (!QFileInfo(path).isDir()) {
        error = searchSystemError(ENOTDIR);
        return false;
    }
    return true;
}

bool searchWriteEmpty(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.errorString();
        return false;
    }
    return true;
}

// Whether the window server has the panel under a point (event coordinates): what is posted there
// reaches the panel. The panel grows with its results; the list that routes the mouse follows it.
bool searchPanelAt(SelfTest::FileSearch& search, Point at)
{
    const std::optional<std::int64_t> number = search.panelWindowNumber();
    const std::optional<WindowServer::WindowInfo> hit = WindowServer::current().windowAt(at);
    return number && hit && std::int64_t(hit->number) == *number;
}

}  // namespace

// The scenario's state, shared by its steps and its drivers.
struct SelfTestFileSearchRun {
    SelfTest::FileSearch* search = nullptr;
    SelfTest::Next done;
    QString home;
    QString name;
    QString fixture;
    dev_t fixtureDevice = 0;
    ino_t fixtureInode = 0;
    QString style, dot, image, text, text2;
    QString searchQuery, pathQuery;
    int menuBeganCount = 0;
    int menuEndedCount = 0;
    std::function<void(QMenu*)> menuHandler;
    Subscription menuObserver;
    Subscription trashObserver;
    // The user's Downloads folder when the run had to make it (a fresh home has none).
    QString downloadsFixture;
    dev_t downloadsDevice = 0;
    ino_t downloadsInode = 0;
    // Where the Trash put the run's own text files.
    std::vector<QString> trashed;
    bool lastSearch = false;
    bool cleanedUp = false;
    // The repeated index query for the Downloads folder, kept while it runs.
    std::shared_ptr<std::function<void()>> downloadsSearch;
};

namespace {

QString searchBool(bool value) { return SelfTestDetail::boolean(value); }

}  // namespace

void SelfTest::fileSearchTest(Next done)
{
    say(L("— 文件搜索（F1）"));
    FileSearch* search = fileSearch();
    if (!search || !search->isBuilt() || !m_config.fileSearch.enabled) {
        say(L("跳过：文件搜索已关闭"));
        return done();
    }

    auto run = std::make_shared<SelfTestFileSearchRun>();
    run->search = search;
    run->done = std::move(done);
    run->home = QDir::homePath();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    run->name = QStringLiteral("Tovrane自测-") + QString::number(QDateTime::currentSecsSinceEpoch());
    const QString fixture = desktop + QLatin1Char('/') + run->name;
    const QString gpt = fixture + QStringLiteral("/art/gpt");
    run->style = gpt + QStringLiteral("/style_reference");
    run->dot = fixture + QStringLiteral("/.tovrane-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    run->image = gpt + QStringLiteral("/style_reference.png");
    run->text = gpt + QStringLiteral("/style_reference ") + run->name + QStringLiteral(".txt");
    run->text2 = gpt + QStringLiteral("/style_reference ") + run->name + QStringLiteral(" 2.txt");
    run->searchQuery = QStringLiteral("桌面/") + run->name + QStringLiteral("/art/gpt/style_reference");
    run->pathQuery = QStringLiteral("桌面/") + run->name + QStringLiteral("/art/gpt/style_reference.png");

    // The fixture, in order; the first error ends the group.
    QString error;
    bool built = searchMakePath(desktop, error) && makeFixtureFolder(fixture, run->fixtureDevice, run->fixtureInode, error)
                 && searchMakePath(run->style, error);
    if (built && ::mkdir(QFile::encodeName(run->dot).constData(), 0755) != 0) {
        error = searchSystemError(errno);
        built = false;
    }
    built = built && searchWriteEmpty(run->image, error) && searchWriteEmpty(run->text, error)
            && searchWriteEmpty(run->text2, error);
    if (!built) {
        fail(L("文件搜索测试准备"), error);
        return run->done();
    }
    run->fixture = fixture;
    fileSearchScenario(run);
}

void SelfTest::fileSearchCleanUp(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    if (run->cleanedUp) return;
    run->cleanedUp = true;
    run->menuObserver = Subscription();
    run->trashObserver = Subscription();
    run->menuHandler = nullptr;
    run->downloadsSearch.reset();
    run->search->hide();
    closeFinderWindows([](const QString& title) {
        return titleNames(title, QStringLiteral("gpt")) || titleNames(title, QStringLiteral("style_reference"));
    });
    removeFixtureFolder(run->fixture, run->fixtureDevice, run->fixtureInode);
    // The Downloads folder the run made goes only while it is still that folder and empty.
    if (!run->downloadsFixture.isEmpty()) {
        struct stat info { };
        const QByteArray native = QFile::encodeName(run->downloadsFixture);
        if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == run->downloadsDevice
            && info.st_ino == run->downloadsInode)
            ::rmdir(native.constData());
    }
    // Only what the Trash reported for the run's own files, with the freedesktop Trash's record.
    for (const QString& location : run->trashed) {
        const QFileInfo moved(location);
        QFile::remove(location);
        if (moved.dir().dirName() == QLatin1String("files")) {
            QDir trash = moved.dir();
            trash.cdUp();
            QFile::remove(trash.filePath(QStringLiteral("info/") + moved.fileName() + QStringLiteral(".trashinfo")));
        }
    }
    Next done = std::move(run->done);
    if (done) done();
}

void SelfTest::fileSearchScenario(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    FileSearch* search = run->search;
    std::weak_ptr<SelfTestFileSearchRun> weak = run;
    run->menuObserver = MenuTrackingCenter::application().addObserver([weak](MenuTrackingCenter::Event event, QMenu* menu) {
        const auto r = weak.lock();
        if (!r) return;
        if (event == MenuTrackingCenter::Event::didEndTracking) {
            ++r->menuEndedCount;
            return;
        }
        ++r->menuBeganCount;
        if (!menu) return;
        if (r->menuHandler) {
            MainQueue::async([weak, menu = QPointer<QMenu>(menu)] {
                const auto alive = weak.lock();
                if (!alive || !menu) return;
                if (alive->menuHandler) alive->menuHandler(menu);
                if (menu) MenuTracking::cancelTracking(*menu);
            });
        } else {
            MenuTracking::cancelTracking(*menu);
        }
    });
    run->trashObserver = search->observeTrash([weak](const QString& from, const QString& to) {
        const auto r = weak.lock();
        if (r && (from == r->text || from == r->text2)) r->trashed.push_back(to);
    });
    auto end = [this, run] { fileSearchCleanUp(run); };
    auto visible = [search] { return search->panelVisible(); };
    auto key = [search] { return search->panelKey(); };
    auto setPasteboard = [](const QString& text) {
        PasteboardItem item;
        item.setString(text);
        Pasteboard::current().write({item});
    };

    // 5: a double Control opens the panel.
    doubleTapControl([=, this] {
        waitUntil(2, visible, [=, this](bool opened) {
            check(L("连按两下 Ctrl 打开搜索框"), opened, QString());
            if (!opened) return end();
            // 6: a second double Control leaves it open.
            sleep(400, [=, this] {
                doubleTapControl([=, this] {
                    sleep(400, [=, this] {
                        check(L("开着时再连按两下 Ctrl 不会关掉"), visible(), QString());
                        // 7: a hidden folder by its bare name.
                        setPasteboard(QFileInfo(run->dot).fileName());
                        press(searchKeyV, {Mod::ctrl}, 200, [=, this] {
                            auto dotFirst = [search, run] {
                                const std::vector<QString> results = search->results();
                                return !results.empty() && results.front() == run->dot;
                            };
                            waitUntil(
                                30, [=] { return !search->panelLoaded() || !key() || dotFirst(); },
                                [=, this](bool) {
                                    const std::vector<FileSearch::Result> items = search->resultItems();
                                    const bool found = key() && !items.empty() && items.front().path == run->dot
                                                       && items.front().isDirectory;
                                    check(L("直接输入点号目录名，第一条就是该目录"), found, QString());
                                    if (!found) return end();
                                    fileSearchPathQuery(run);
                                });
                        });
                    });
                });
            });
        });
    });
}

void SelfTest::fileSearchPathQuery(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    FileSearch* search = run->search;
    auto end = [this, run] { fileSearchCleanUp(run); };
    auto firstPath = [search] {
        const std::vector<QString> results = search->results();
        return results.empty() ? L("无") : results.front();
    };
    // 9: the Desktop's Chinese name leads to the file.
    auto pathFound = [=, this] {
        waitUntil(
            8, [=] { return firstPath() == run->image; },
            [=, this](bool found) {
                check(L("按“桌面/…”路径搜到文件"), found,
                      L("第一条：%@，共 %ld 条", firstPath(), long(search->results().size())));
                if (!found) return end();
                fileSearchDownloads(run);
            });
    };
    // 8: one Control tap, then Ctrl+V pastes the path query.
    press(searchKeyA, {Mod::command}, 100, [=, this] {
        PasteboardItem item;
        item.setString(run->pathQuery);
        Pasteboard::current().write({item});
        tapControl([=, this] {
            press(searchKeyV, {Mod::ctrl}, 300, [=, this] {
                auto pasted = [=] { return search->panelVisible() && search->query() == run->pathQuery; };
                settle(pasted, [=, this] {
                    const bool shown = search->panelVisible();
                    check(L("按一下 Ctrl 接着 Ctrl+V 粘贴进去"), shown && search->query() == run->pathQuery,
                          L("显示：%@，搜索框里：%@", searchBool(shown), SelfTestDetail::quoted(search->query())));
                    pathFound();
                });
            });
        });
    });
}

void SelfTest::fileSearchDownloads(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    FileSearch* search = run->search;
    auto next = [this, run] {
        if (m_config.clipboard.enabled) return fileSearchClipboard(run);
        fileSearchEnterKeys(run);
    };
    // 10: the name the file manager shows for the user's Downloads folder: the XDG user folder
    // (localised names such as "下载" included), made by the run where the home has none.
    const QString downloads = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    if (downloads.isEmpty() || downloads == QDir::cleanPath(run->home)) {
        skipCheck(L("按访达里显示的名字搜到个人文件夹里的“下载”"), L("这个用户没有单独的下载文件夹"));
        return next();
    }
    if (!QFileInfo::exists(downloads)) {
        QString error;
        if (!makeFixtureFolder(downloads, run->downloadsDevice, run->downloadsInode, error)) {
            fail(L("按访达里显示的名字搜到个人文件夹里的“下载”"), L("无法新建“%@”：%@", downloads, error));
            return next();
        }
        run->downloadsFixture = downloads;
    }
    const QString shownName = Workspace::current().displayName(downloads, AppLanguage::uiLocale());
    // The index is asked again until it has the folder first (a folder the run just made takes
    // the index a moment) or the wait is over.
    const Duration deadline = currentScheduler().uptime() + seconds(settleSeconds);
    auto ask = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakAsk = ask;
    *ask = [=, this] {
        search->searchIndex(shownName, 60, [=, this](const std::vector<FileSearch::Result>& results) {
            const bool found = !results.empty() && results.front().path == downloads;
            const auto again = weakAsk.lock();
            if (!found && again && currentScheduler().uptime() < deadline) return sleep(100, [again] { (*again)(); });
            const QString first = results.empty() ? L("无") : results.front().path;
            check(L("按访达里显示的名字（%@）搜到个人文件夹里的“下载”", shownName), found, L("第一条：%@", first));
            next();
        });
    };
    run->downloadsSearch = ask;
    (*ask)();
}

void SelfTest::fileSearchClipboard(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    FileSearch* search = run->search;
    auto firstPath = [search] {
        const std::vector<QString> results = search->results();
        return results.empty() ? L("无") : results.front();
    };
    auto clipboardVisible = [this] {
        ClipboardController* c = clipboard();
        return c && c->panelLoaded() && c->panel().isVisible();
    };
    // Keys for the clipboard panel go once it holds the keyboard, not only once it shows.
    auto clipboardKey = [this] {
        ClipboardController* c = clipboard();
        return c && c->panelLoaded() && c->panel().isVisible() && c->panel().isKey() && holdsKeyboard(c->panel());
    };
    // 11.1: the path query goes into the history directly.
    if (ClipboardController* c = clipboard()) {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::text;
        capture.text = run->pathQuery;
        capture.fingerprint = ClipboardStore::fingerprint({run->pathQuery.toUtf8()});
        c->store().add(capture, 50, 0, false, currentScheduler().wallNow());
    }
    auto panels = [=] {
        return L("剪贴板面板：%@，搜索框：%@", searchBool(clipboardVisible()), searchBool(search->panelVisible()));
    };
    auto panelsAndKey = [=] { return panels() + L("，在接收按键：%@", searchBool(search->panelKey())); };
    // 11.5: a double Control from the clipboard panel.
    auto controlFromPanel = [=, this] {
        press(searchKeyV, {Mod::win}, 500, [=, this] {
            settle(clipboardKey, [=, this] {
                doubleTapControl([=, this] {
                    waitUntil(
                        4, [=, this] { return !clipboardVisible() && search->panelKey(); },
                        [=, this](bool back) {
                            check(L("剪贴板面板开着时连按两下 Ctrl：回到搜索框"), back, panelsAndKey());
                            fileSearchEnterKeys(run);
                        });
                });
            });
        });
    };
    // 11.4: the history's item into the emptied field, once the clipboard panel is there to take Return.
    auto fromHistory = [=, this] {
        press(searchKeyA, {Mod::command}, 100, [=, this] {
            press(searchKeyDelete, {}, 300, [=, this] {
                press(searchKeyV, {Mod::win}, 500, [=, this] {
                    settle(clipboardKey, [=, this] {
                        press(searchKeyReturn, {}, 300, [=, this] {
                            waitUntil(
                                4, [=] { return firstPath() == run->image; },
                                [=, this](bool found) {
                                    check(L("从剪贴板历史选的路径填进搜索框并搜到"),
                                          found && !clipboardVisible() && search->panelKey(),
                                          L("搜索框里：%@，第一条：%@", SelfTestDetail::quoted(search->currentQuery()),
                                            firstPath()));
                                    controlFromPanel();
                                });
                        });
                    });
                });
            });
        });
    };
    // 11.2: Win+V in the field.
    press(searchKeyV, {Mod::win}, 500, [=, this] {
        settle([=] { return clipboardKey() && search->panelVisible(); },
               [=, this] {
                   check(L("在搜索框里按 Win+V：剪贴板面板打开，搜索框还在"), clipboardVisible() && search->panelVisible(),
                         panels());
                   // 11.3: Esc back to the field.
                   press(searchKeyEscape, {}, 300, [=, this] {
                       auto back = [=] { return !clipboardVisible() && search->panelVisible() && search->panelKey(); };
                       settle(back, [=, this] {
                           check(L("Esc 关掉剪贴板面板，回到搜索框"), back(), panelsAndKey());
                           fromHistory();
                       });
                   });
               });
    });
}

void SelfTest::fileSearchEnterKeys(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    FileSearch* search = run->search;
    // 12: Alt+Enter puts no line break in.
    const QString before = search->query();
    press(searchKeyReturn, {Mod::alt}, 300, [=, this] {
        check(L("Alt+Enter 不往搜索框里插换行"), search->query() == before && search->panelVisible(),
              L("搜索框里：%@", SelfTestDetail::quoted(search->query())));
        // 13: Ctrl+Enter shows the item in the file manager, with no menu.
        run->menuBeganCount = 0;
        press(searchKeyReturn, {Mod::ctrl}, 300, [=, this] {
            waitUntil(
                revealSeconds, [this] { return finderInFront() && titleNames(finderTitle(), QStringLiteral("gpt")); },
                [=, this](bool shown) {
                    const bool open = search->panelVisible();
                    check(L("Ctrl+Enter 在访达中显示"), shown && !open && run->menuBeganCount == 0,
                          L("访达窗口：%@，搜索框还开着：%@，弹出菜单 %ld 次", finderTitle().value_or(L("无")), searchBool(open),
                            long(run->menuBeganCount)));
                    fileSearchRowActions(run);
                });
        });
    });
}

bool SelfTest::finderInFront() const
{
    const auto front = Workspace::current().frontmostApplication();
    return front && front->bundleIdentifier == finderBundleID();
}

// --- The drivers ---

int SelfTest::fileSearchRow(const std::shared_ptr<SelfTestFileSearchRun>& run, const QString& path)
{
    const std::vector<QString> results = run->search->results();
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i] == path) return int(i);
    return -1;
}

void SelfTest::fileSearchAtRow(const std::shared_ptr<SelfTestFileSearchRun>& run, const QString& path,
                               std::function<void(Point)> then)
{
    FileSearch* search = run->search;
    auto at = [=, this] { return search->rowCenter(fileSearchRow(run, path)); };
    settle([=, this] { return fileSearchRow(run, path) >= 0 && searchPanelAt(*search, at()); },
           [at, then = std::move(then)] { then(at()); });
}

void SelfTest::fileSearchSearch(const std::shared_ptr<SelfTestFileSearchRun>& run, std::vector<QString> expected, Answer then)
{
    FileSearch* search = run->search;
    doubleTapControl([=, this] {
        waitUntil(
            2, [search] { return search->panelVisible(); },
            [=, this](bool shown) {
                if (!shown) {
                    run->lastSearch = false;
                    return then(false);
                }
                // The query goes in once the panel takes the keys.
                sleep(300, [=, this] {
                    settle([search] { return search->panelKey(); },
                           [=, this] {
                               PasteboardItem item;
                               item.setString(run->searchQuery);
                               Pasteboard::current().write({item});
                               press(searchKeyA, {Mod::command}, 100, [=, this] {
                                   press(searchKeyV, {Mod::ctrl}, 300, [=, this] {
                                       waitUntil(
                                           6,
                                           [search, expected] {
                                               const std::vector<QString> results = search->results();
                                               for (const QString& path : expected)
                                                   if (std::find(results.begin(), results.end(), path) == results.end())
                                                       return false;
                                               return true;
                                           },
                                           [run, then](bool found) {
                                               run->lastSearch = found;
                                               then(found);
                                           });
                                   });
                               });
                           });
                });
            });
    });
}

void SelfTest::fileSearchRightClick(const std::shared_ptr<SelfTestFileSearchRun>& run, const QString& path, const QString& choose,
                                    std::function<void(const MenuRecordView&)> then)
{
    FileSearch* search = run->search;
    auto record = std::make_shared<MenuRecordView>();
    const int endedBefore = run->menuEndedCount;
    run->menuHandler = [this, search, record, choose](QMenu* menu) {
        record->titles.clear();
        std::optional<int> chosen;
        const QList<QAction*> actions = menu->actions();
        for (int i = 0; i < actions.size(); ++i) {
            if (!actions[i]->isSeparator()) record->titles.push_back(actions[i]->text());
            if (!chosen && actions[i]->text() == choose) chosen = i;
        }
        record->selected = search->selection();
        record->visible = search->panelVisible();
        const std::optional<std::int64_t> number = search->panelWindowNumber();
        record->onTop = number && menuAbove(*number);
        if (chosen) {
            MainQueue::async([action = QPointer<QAction>(actions[*chosen])] {
                if (action) action->trigger();
            });
        }
    };
    fileSearchAtRow(run, path, [=, this](Point at) {
        postRightClick(at);
        waitUntil(
            2, [run, endedBefore] { return run->menuEndedCount > endedBefore; },
            [=, this](bool ended) {
                if (!ended) record->titles.push_back(L("（菜单没关掉）"));
                sleep(200, [run, record, then] {
                    run->menuHandler = nullptr;
                    then(*record);
                });
            });
    });
}

void SelfTest::fileSearchHoverButton(const std::shared_ptr<SelfTestFileSearchRun>& run, FileSearch::RowButton button,
                                     const QString& path, std::function<void(std::optional<Point>)> then)
{
    FileSearch* search = run->search;
    if (fileSearchRow(run, path) < 0) return then(std::nullopt);
    fileSearchAtRow(run, path, [=, this](Point at) {
        postMouse(EventType::mouseMoved, at, 0, 0);
        waitUntil(
            2, [search, button, path] { return search->buttonCenter(button, path).has_value(); },
            [search, button, path, then](bool shown) {
                if (!shown) return then(std::nullopt);
                then(search->buttonCenter(button, path));
            });
    });
}

// --- The row actions ---

void SelfTest::fileSearchRowActions(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    FileSearch* search = run->search;
    auto names = [search] {
        std::vector<QString> out;
        for (const FileSearch::Result& r : search->resultItems()) out.push_back(r.name);
        return out;
    };
    // 1.1
    fileSearchSearch(run, {run->style, run->image, run->text}, [=, this](bool found) {
        if (!found) {
            fail(L("右键菜单测试准备"), L("没搜到：%@", SelfTestDetail::list(names())));
            return fileSearchCleanUp(run);
        }
        // 1.2
        const int row = fileSearchRow(run, run->text);
        const int before = search->selection();
        const std::vector<QString> expected{L("打开"),
                                            L("打开方式"),
                                            L("快速查看"),
                                            DesktopWords::revealInFileManager(),
                                            L("复制"),
                                            L("复制路径"),
                                            DesktopWords::trashText(L("移到废纸篓"))};
        // 1.3
        fileSearchRightClick(run, run->text, DesktopWords::trashText(L("移到废纸篓")), [=, this](const MenuRecordView& menu) {
            check(L("在没选中的一条上点右键：弹出菜单，在搜索框上面，先选中这一条，搜索框不关"),
                  menu.titles == expected && menu.onTop && row != before && menu.selected == row && menu.visible,
                  L("菜单：%@，在上面：%@，选中第 %ld → %ld 条（点的第 %ld 条），搜索框开着：%@",
                    SelfTestDetail::list(menu.titles), searchBool(menu.onTop), long(before), long(menu.selected), long(row),
                    searchBool(menu.visible)));
            // 1.4
            waitUntil(
                4, [=, this] { return !QFileInfo::exists(run->text) && fileSearchRow(run, run->text) < 0; },
                [=, this](bool gone) {
                    const bool open = search->panelVisible();
                    check(DesktopWords::trashText(L("右键“移到废纸篓”：文件进了废纸篓，从结果里拿掉，搜索框不关")), gone && open,
                          L("文件还在：%@，结果里还有：%@，搜索框开着：%@", searchBool(QFileInfo::exists(run->text)),
                            searchBool(fileSearchRow(run, run->text) >= 0), searchBool(open)));
                    fileSearchCopyPath(run);
                });
        });
    });
}

void SelfTest::fileSearchCopyPath(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    FileSearch* search = run->search;
    // 2
    Pasteboard::current().write({});
    const int row = fileSearchRow(run, run->image);
    fileSearchRightClick(run, run->image, L("复制路径"), [=, this](const MenuRecordView& menu) {
        waitUntil(
            2, [run] { return Pasteboard::current().string() == run->image; },
            [=, this](bool copied) {
                const std::optional<QString> text = Pasteboard::current().string();
                const bool open = search->panelVisible();
                check(L("右键“复制路径”：完整路径放进剪贴板，搜索框关掉"), copied && !open,
                      L("剪贴板：%@，搜索框开着：%@，点的第 %ld 条，菜单：%@，结果：%@",
                        text ? SelfTestDetail::quoted(*text) : L("空"), searchBool(open), long(row),
                        SelfTestDetail::list(menu.titles), SelfTestDetail::list(search->results())));
                fileSearchDeleteButton(run);
            });
    });
}

void SelfTest::fileSearchDeleteButton(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    FileSearch* search = run->search;
    auto names = [search] {
        std::vector<QString> out;
        for (const FileSearch::Result& r : search->resultItems()) out.push_back(r.name);
        return out;
    };
    auto skipTo = [=, this](const QString& name, const QString& detail) {
        fail(name, detail);
        closeFinderWindows([](const QString& title) { return titleNames(title, QStringLiteral("gpt")); });
        fileSearchSearch(run, {run->image}, [=, this](bool) { fileSearchReveal(run); });
    };
    // 3.1
    fileSearchSearch(run, {run->style, run->image, run->text2}, [=, this](bool found) {
        auto hovered = [=, this](std::optional<Point> point) {
            if (!found || !point)
                return skipTo(L("双击结果右边的“删除”"), L("没搜到或按钮没显示：%@", SelfTestDetail::list(names())));
            // 3.2: a double click only arms the button. The check waits until both clicks have
            // reached the panel and the button is armed.
            const Point p = *point;
            auto clicks = std::make_shared<SearchClickCounter>();
            postClick(p, 1);
            postClick(p, 2);
            auto armedOnly = [=] {
                return clicks->releases() >= 2 && search->confirmingDelete() == run->text2 && QFileInfo::exists(run->text2)
                       && search->panelVisible();
            };
            settle(armedOnly, [=, this] {
                const std::optional<QString> armed = search->confirmingDelete();
                const bool exists = QFileInfo::exists(run->text2);
                const bool open = search->panelVisible();
                check(L("双击结果右边的“删除”：只变成“确定删除”，文件还在，搜索框不关"), armed == run->text2 && exists && open,
                      L("等确认的：%@，文件还在：%@，搜索框开着：%@", armed.value_or(L("无")), searchBool(exists),
                        searchBool(open)));
                // 3.3: the confirming click, after the double-click interval.
                const int interval = std::min(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 2000);
                sleep(std::uint64_t(std::max(interval, 0)) + 150, [=, this] {
                    postClick(search->buttonCenter(SearchRowButton::remove, run->text2).value_or(p), 1);
                    waitUntil(
                        4, [=, this] { return !QFileInfo::exists(run->text2) && fileSearchRow(run, run->text2) < 0; },
                        [=, this](bool gone) {
                            const bool stillOpen = search->panelVisible();
                            check(DesktopWords::trashText(L("再点一下“确定删除”：移到废纸篓，从结果里拿掉，搜索框不关")),
                                  gone && stillOpen,
                                  L("文件还在：%@，结果里还有：%@，搜索框开着：%@", searchBool(QFileInfo::exists(run->text2)),
                                    searchBool(fileSearchRow(run, run->text2) >= 0), searchBool(stillOpen)));
                            fileSearchCopyButton(run);
                        });
                });
            });
        };
        if (!found) return hovered(std::nullopt);
        fileSearchHoverButton(run, SearchRowButton::remove, run->text2, hovered);
    });
}

void SelfTest::fileSearchCopyButton(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    FileSearch* search = run->search;
    auto names = [search] {
        std::vector<QString> out;
        for (const FileSearch::Result& r : search->resultItems()) out.push_back(r.name);
        return out;
    };
    auto again = [=, this] {
        closeFinderWindows([](const QString& title) { return titleNames(title, QStringLiteral("gpt")); });
        fileSearchSearch(run, {run->image}, [=, this](bool) { fileSearchReveal(run); });
    };
    // 4.1
    Pasteboard::current().write({});
    fileSearchHoverButton(run, SearchRowButton::copy, run->image, [=, this](std::optional<Point> point) {
        if (!point) {
            fail(L("点结果右边的“复制”"), L("按钮没显示，结果：%@", SelfTestDetail::list(names())));
            return again();
        }
        // 4.2: the pointer on the button changes its fill.
        const Point c = *point;
        const std::optional<std::uint32_t> before = search->buttonFill(SearchRowButton::copy, run->image);
        postMouse(EventType::mouseMoved, c, 0, 0);
        auto sum = [](std::uint32_t rgb) {
            return (double((rgb >> 16) & 0xFF) + double((rgb >> 8) & 0xFF) + double(rgb & 0xFF)) / 255.0;
        };
        auto changed = [=] {
            const std::optional<std::uint32_t> now = search->buttonFill(SearchRowButton::copy, run->image);
            return before && now && std::abs(sum(*now) - sum(*before)) > 0.04;
        };
        settle(changed, [=, this] {
            const std::optional<std::uint32_t> after = search->buttonFill(SearchRowButton::copy, run->image);
            auto describe = [](const std::optional<std::uint32_t>& rgb) {
                if (!rgb) return L("无");
                return QStringLiteral("#") + QStringLiteral("%1").arg(*rgb, 6, 16, QLatin1Char('0')).toUpper();
            };
            check(L("鼠标停在结果右边的按钮上：底色变了"), before && after && std::abs(sum(*after) - sum(*before)) > 0.04,
                  L("停上去之前：%@，之后：%@", describe(before), describe(after)));
            // 4.3: the click puts the file on the pasteboard.
            postClick(c, 1);
            waitUntil(
                2,
                [run] {
                    const std::vector<QUrl> urls = Pasteboard::current().fileURLs();
                    return !urls.empty() && urls.front().toLocalFile() == run->image;
                },
                [=, this](bool copied) {
                    const bool open = search->panelVisible();
                    std::vector<QString> types;
                    for (const QString& type : Pasteboard::current().types()) types.push_back(type);
                    check(L("点结果右边的“复制”：文件放进剪贴板，搜索框关掉"), copied && !open,
                          L("剪贴板：%@，搜索框开着：%@", SelfTestDetail::list(types), searchBool(open)));
                    again();
                });
        });
    });
}

void SelfTest::fileSearchReveal(const std::shared_ptr<SelfTestFileSearchRun>& run)
{
    FileSearch* search = run->search;
    auto names = [search] {
        std::vector<QString> out;
        for (const FileSearch::Result& r : search->resultItems()) out.push_back(r.name);
        return out;
    };
    auto leftClick = [=, this] {
        fileSearchSearch(run, {run->style, run->image}, [=, this](bool found) {
            if (!found) {
                fail(L("左键点一条照常打开"), L("没搜到：%@", SelfTestDetail::list(names())));
                return fileSearchCleanUp(run);
            }
            fileSearchAtRow(run, run->style, [=, this](Point at) {
                postClick(at, 1);
                waitUntil(
                    4,
                    [this, search] {
                        return titleNames(finderTitle(), QStringLiteral("style_reference")) && !search->panelVisible();
                    },
                    [=, this](bool opened) {
                        check(L("左键点一条照常打开"), opened,
                              L("访达窗口：%@，搜索框还开着：%@", finderTitle().value_or(L("无")),
                                searchBool(search->panelVisible())));
                        fileSearchCleanUp(run);
                    });
            });
        });
    };
    // 5
    auto clicked = [=, this](std::optional<Point> point) {
        if (!run->lastSearch || !point) {
            fail(L("点结果右边的“定位”"), L("没搜到或按钮没显示：%@", SelfTestDetail::list(names())));
            return leftClick();
        }
        postClick(*point, 1);
        waitUntil(
            revealSeconds, [this] { return finderInFront() && titleNames(finderTitle(), QStringLiteral("gpt")); },
            [=, this](bool shown) {
                const bool open = search->panelVisible();
                check(L("点结果右边的“定位”：在访达中显示，搜索框关掉"), shown && !open,
                      L("访达窗口：%@，搜索框还开着：%@", finderTitle().value_or(L("无")), searchBool(open)));
                // The search opens once the window the reveal showed is gone: a file manager that
                // has just started may bring its new window to the front once more a moment after it
                // first took the focus, which would take the focus from the search panel.
                auto gpt = [](const QString& title) { return titleNames(title, QStringLiteral("gpt")); };
                closeFinderWindows(gpt);
                waitUntil(
                    4,
                    [this, gpt] {
                        const std::vector<QString> titles = finderWindowTitles();
                        return std::none_of(titles.begin(), titles.end(), gpt);
                    },
                    [leftClick](bool) { leftClick(); });
            });
    };
    if (!run->lastSearch) return clicked(std::nullopt);
    fileSearchHoverButton(run, SearchRowButton::reveal, run->image, clicked);
}
