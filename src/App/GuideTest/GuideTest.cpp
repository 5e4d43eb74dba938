#include "App/GuideTest/GuideTest.h"

#include "App/PermissionGuide.h"
#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Displays.h"
#include "Platform/Accessibility.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Workspace.h"
#include "Platform/Permissions.h"
#include "Settings/SettingsWindowController.h"
#include "Shared/Localization.h"
#include "Shared/PasteboardAccess.h"
#include "Shared/PrivateTemporary.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QSaveFile>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

const QString systemSettingsID = QStringLiteral("com.apple.systempreferences");
constexpr int textElementLimit = 4000;

// The guide's card inside its panel window: what a picture of the panel shows.
QWidget* panelContent(const PermissionGuide& guide)
{
    if (!guide.panel) return nullptr;
    if (QLayout* layout = guide.panel->layout(); layout && layout->count() > 0)
        if (QWidget* widget = layout->itemAt(0)->widget()) return widget;
    return guide.panel.get();
}

// The folder for the pictures: made with mode 0700 when missing, accepted only when it is a real
// folder of this user's that nobody else can enter.
bool preparePrivateFolder(const QString& path)
{
    if (path.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    return PrivateTemporary::isPrivateFolder(path);
}

template <typename Visit>
void walk(const AXUIElement& root, Visit visit)
{
    Accessibility& ax = Accessibility::current();
    std::vector<AXUIElement> stack{root};
    int visited = 0;
    while (!stack.empty() && visited < textElementLimit) {
        const AXUIElement element = stack.back();
        stack.pop_back();
        ++visited;
        for (const char* attribute : {"AXValue", "AXTitle", "AXDescription"})
            if (const auto text = GuideTest::string(element, QString::fromLatin1(attribute)); text && !text->isEmpty())
                if (visit(*text)) return;
        AXAnyValue children;
        if (ax.copyAttributeValue(element, QStringLiteral("AXChildren"), children) != AXError::success) continue;
        if (const AXAnyValue::Array* list = children.array())
            for (const AXAnyValue& child : *list)
                if (const AXUIElement* e = child.element()) stack.push_back(*e);
    }
}

QString statusName(PasteboardAccess::Status status)
{
    switch (status) {
    case PasteboardAccess::Status::allowed: return QStringLiteral("allowed");
    case PasteboardAccess::Status::needsSetup: return QStringLiteral("needsSetup");
    case PasteboardAccess::Status::denied: return QStringLiteral("denied");
    }
    return {};
}

}  // namespace

GuideTest::GuideTest(std::function<void()> openSettings, AppState& state, std::optional<QString> shotDir)
    : m_openSettings(std::move(openSettings)), m_guide(PermissionGuide::shared()), m_state(state),
      m_anchor(std::make_shared<GuideTest*>(this))
{
    if (shotDir) {
        m_shotDir = *shotDir;
    } else {
        // Inside the private temporary folder: in a shared one another user could make the folder
        // first or plant links under the pictures' names.
        const std::optional<QString> temporary = PrivateTemporary::folder();
        m_shotDir = (temporary ? *temporary : QDir::tempPath() + QStringLiteral("/tovrane-unavailable"))
                    + QStringLiteral("/Tovrane引导自测");
    }
}

GuideTest::~GuideTest()
{
    m_lifetime.end();
    *m_anchor = nullptr;
    if (m_overrideInstalled) m_guide.grantedOverride = nullptr;
}

// ---- report

void GuideTest::say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    Log::app().notice(QStringLiteral("引导自测：%1").arg(line));
}

void GuideTest::check(const QString& name, bool ok, const QString& detail)
{
    if (ok) {
        ++m_passed;
        say(QStringLiteral("✅ ") + name);
    } else {
        ++m_failed;
        say(QStringLiteral("❌ ") + name + QStringLiteral("：") + detail);
    }
}

void GuideTest::finish() { say(L("授权引导自测结束：通过 %ld 项，失败 %ld 项。浮窗截图在 %@", m_passed, m_failed, m_shotDir)); }

void GuideTest::end()
{
    finish();
    // The form that tools read, never translated.
    say(QStringLiteral("%1 passed, %2 failed").arg(m_passed).arg(m_failed));
    if (auto done = std::exchange(m_done, nullptr)) done(m_failed);
}

void GuideTest::snapshot(const QString& baseName)
{
    if (!panelShown()) return;
    QWidget* content = panelContent(m_guide);
    if (!content || content->size().isEmpty()) return;
    const QImage picture = content->grab().toImage();
    if (picture.isNull()) return;
    // Written whole under a temporary name and then renamed over the old picture: never through a
    // link planted under the picture's name.
    QSaveFile file(m_shotDir + QLatin1Char('/') + baseName + QStringLiteral(".png"));
    if (!file.open(QIODevice::WriteOnly)) return;
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        return;
    }
    (void)file.commit();
}

// ---- waiting

void GuideTest::sleep(double secondsToWait, Next then)
{
    MainQueue::after(seconds(std::max(secondsToWait, 0.0)), m_lifetime.guard(std::move(then)), currentScheduler());
}

void GuideTest::waitUntil(double limit, std::function<bool()> condition, bool againAtLimit, Answer then)
{
    Scheduler& clock = currentScheduler();
    struct Poll {
        std::function<bool()> condition;
        Answer then;
        Duration deadline;
        bool againAtLimit = false;
        std::function<void()> step;
    };
    auto poll = std::make_shared<Poll>(
        Poll{std::move(condition), std::move(then), clock.uptime() + seconds(limit), againAtLimit, {}});
    std::weak_ptr<Poll> weak = poll;
    poll->step = [this, weak, &clock] {
        const auto p = weak.lock();
        if (!p) return;
        if (p->condition()) {
            Answer then = std::move(p->then);
            return then(true);
        }
        if (clock.uptime() >= p->deadline) {
            Answer then = std::move(p->then);
            return then(p->againAtLimit && p->condition());
        }
        // The next evaluation keeps the poll alive.
        sleep(0.1, [p] { p->step(); });
    };
    poll->step();
}

// ---- the run

bool GuideTest::panelShown() const { return m_guide.panel && m_guide.panel->isVisible(); }

void GuideTest::installOverride()
{
    std::weak_ptr<GuideTest*> anchor = m_anchor;
    m_guide.grantedOverride = [anchor](PermissionKind kind) {
        const auto cell = anchor.lock();
        if (!cell || !*cell) return false;
        return !(*cell)->m_missing.contains(kind);
    };
    m_overrideInstalled = true;
}

void GuideTest::clearOverride()
{
    m_guide.grantedOverride = nullptr;
    m_overrideInstalled = false;
}

void GuideTest::run(std::function<void(int failures)> done)
{
    m_done = std::move(done);
    say(L("授权引导自测开始"));
    if (!SystemPermissions::current().isProcessTrusted(false)) {
        ++m_failed;
        say(L("❌ 权限：没有辅助功能权限，读不了“系统设置”的界面"));
        return end();
    }
    (void)preparePrivateFolder(m_shotDir);
    const bool openBefore = systemSettings().has_value();
    if (m_openSettings) m_openSettings();
    sleep(0.8, [this, openBefore] {
        // Phase 1: the whole guide.
        const std::vector<PermissionKind> requested{PermissionKind::accessibility, PermissionKind::inputMonitoring,
                                                    PermissionKind::pasteboard};
        m_missing = {requested.begin(), requested.end()};
        installOverride();
        m_plan = m_guide.plan(requested);
        QStringList panes;
        for (PermissionKind kind : m_plan) panes << PermissionKinds::paneTitle(kind);
        say(QStringLiteral("   ") + L("步骤：") + panes.join(QStringLiteral(" → ")));
        const bool covers = PermissionKinds::accessibilityCoversInputMonitoring();
        check(L("macOS 27 上不单独走“输入监控”"),
              !(covers && std::find(m_plan.begin(), m_plan.end(), PermissionKind::inputMonitoring) != m_plan.end()),
              L("步骤里还有“输入监控”"));
        m_guide.start(requested, m_state);
        auto index = std::make_shared<std::size_t>(0);
        auto next = std::make_shared<std::function<void()>>();
        std::weak_ptr<std::function<void()>> weakNext = next;
        *next = [this, index, weakNext, openBefore, covers] {
            const auto self = weakNext.lock();
            if (!self) return;
            if (*index >= m_plan.size()) return afterWholeGuide(openBefore);
            const PermissionKind kind = m_plan[*index];
            const int n = int(*index) + 1;
            ++*index;
            checkStep(kind, n, int(m_plan.size()), [this, self, kind, covers] {
                if (covers && kind == PermissionKind::accessibility) m_missing.erase(PermissionKind::inputMonitoring);
                (*self)();
            });
        };
        (*next)();
    });
}

void GuideTest::afterWholeGuide(bool openBefore)
{
    auto settingsInFront = [this] {
        QWidget* key = QApplication::activeWindow();
        return !panelShown() && ApplicationControl::current().isActive() && key
               && key->objectName() == SettingsWindowController::windowID;
    };
    waitUntil(3, settingsInFront, true, [this, openBefore](bool ok) {
        const bool shown = panelShown();
        const bool active = ApplicationControl::current().isActive();
        check(L("全部完成后收起浮窗、回到 Tovrane 设置窗口"), ok,
              L("浮窗%@，Tovrane%@前台", shown ? L("还在") : L("已收起"), active ? L("在") : L("不在")));
        // Phase 2: a guide of one step that ends by itself.
        m_missing = {PermissionKind::fullDiskAccess};
        m_guide.start({PermissionKind::fullDiskAccess}, m_state);
        checkStep(PermissionKind::fullDiskAccess, 1, 1, [this, openBefore] {
            waitUntil(
                3, [this] { return !panelShown(); }, false,
                [this, openBefore](bool) {
                    // Phase 3: closed as its close button closes it.
                    m_missing = {PermissionKind::pasteboard};
                    m_guide.start({PermissionKind::pasteboard}, m_state);
                    waitUntil(
                        5, [this] { return panelShown(); }, false,
                        [this, openBefore](bool) {
                            m_guide.stop();
                            check(L("点 × 关掉引导"), !panelShown(), L("浮窗还在"));
                            if (openBefore) {
                                say(L("“系统设置”原来就开着，不测“关掉后引导收起”"));
                                m_guide.stop();
                                clearOverride();
                                return end();
                            }
                            // Phase 4: the guide follows System Settings when it quits.
                            m_missing = {PermissionKind::accessibility};
                            m_guide.start({PermissionKind::accessibility}, m_state);
                            waitUntil(
                                5, [] { return PermissionGuide::settingsWindowFrame().has_value(); }, false,
                                [this](bool) {
                                    if (const auto settings = systemSettings()) Workspace::current().terminate(settings->pid);
                                    waitUntil(
                                        5, [this] { return !panelShown(); }, false,
                                        [this](bool) {
                                            check(L("关掉“系统设置”后引导跟着收起"), !panelShown(), L("浮窗还在"));
                                            m_guide.stop();
                                            clearOverride();
                                            end();
                                        });
                                });
                        });
                });
        });
    });
}

void GuideTest::checkStep(PermissionKind kind, int step, int total, Next then)
{
    const QString title = PermissionKinds::title(kind);
    PermissionGuideModel& model = m_guide.model;
    auto ready = [this, kind, &model] {
        return panelShown() && model.kind.value() == kind && !model.granted.value()
               && PermissionGuide::settingsWindowFrame().has_value();
    };
    waitUntil(8, ready, true, [this, kind, step, total, title, &model, then](bool ok) {
        if (!ok) {
            ++m_failed;
            say(QStringLiteral("❌ ") + title + QStringLiteral("：") + L("浮窗") + QStringLiteral("：")
                + L("8 秒内没等到“系统设置”和浮窗都出现（当前第 %ld 步：%@）", model.step.value(),
                    PermissionKinds::title(model.kind.value())));
            return then();
        }
        sleep(1.2, [this, kind, step, total, title, &model, then] {
            check(title + L("：步骤显示 %ld/%ld", step, total), model.step.value() == step && model.total.value() == total,
                  L("显示的是 %ld/%ld", model.step.value(), model.total.value()));

            // Placement beside System Settings' window.
            if (const auto s = PermissionGuide::settingsWindowFrame(); s && panelShown()) {
                const Rect p = m_guide.cardFrame();
                const bool near = p.intersects(s->insetBy(-30, -30));
                const bool covering = p.intersects(*s);
                const auto screens = Displays::current().displays();
                bool onScreen = false;
                QStringList visible;
                for (const auto& screen : screens) {
                    onScreen = onScreen || screen.visibleFrame.contains(p);
                    visible << describe(screen.visibleFrame);
                }
                check(title + L("：浮窗贴在“系统设置”窗口%@、不挡住它、没出屏幕", side(*s, p)), onScreen && !covering && near,
                      L("系统设置 %@，浮窗 %@", describe(*s), describe(p)));
                say(QStringLiteral("   ")
                    + L("系统设置 %@，浮窗 %@，屏幕可用区 %@", describe(*s), describe(p), visible.join(QLatin1Char(' '))));
            }

            // The pane on show.
            const std::optional<AXUIElement> window = settingsAXWindow();
            const std::optional<QString> readTitle = window ? string(*window, QStringLiteral("AXTitle")) : std::nullopt;
            const QString windowTitle = readTitle ? *readTitle : L("（读不到）");
            const auto& accepted = paneTitles().at(kind);
            const bool rightPane = std::find(accepted.begin(), accepted.end(), windowTitle) != accepted.end()
                                   && windowTitle == PermissionKinds::paneTitle(kind);
            QStringList first;
            if (window)
                for (const QString& text : texts(*window)) {
                    if (first.size() >= 40) break;
                    first << text;
                }
            check(title + L("：“系统设置”打开到了对应那一页（%@）", windowTitle), rightPane,
                  L("窗口标题是“%@”。窗口里的文字：%@", windowTitle, first.join(QStringLiteral(" | "))));

            // The program in that pane's list.
            waitUntil(
                5, [window] { return window && containsText(*window, QStringLiteral("Tovrane")); }, true,
                [this, kind, step, title, window, &model, then](bool listed) {
                    listingNotes(kind, listed, window);
                    snapshot(QStringLiteral("%1-%2").arg(step).arg(title));
                    m_missing.erase(kind);
                    m_guide.checkGranted();
                    waitUntil(
                        1, [&model] { return model.granted.value(); }, true,
                        [this, step, title, then](bool ticked) {
                            check(title + L("：授权后浮窗打勾"), ticked, L("没有打勾"));
                            sleep(0.5, [this, step, title, then] {
                                snapshot(QStringLiteral("%1-%2-%3").arg(step).arg(title, L("已开启")));
                                then();
                            });
                        });
                });
        });
    });
}

void GuideTest::listingNotes(PermissionKind kind, bool listed, const std::optional<AXUIElement>& window)
{
    const QString title = PermissionKinds::title(kind);
    auto listCheck = [&] {
        QStringList all;
        if (window)
            for (const QString& text : texts(*window)) all << text;
        check(title + L("：那一页的列表里有 Tovrane"), listed,
              L("没在窗口里找到“Tovrane”。窗口里的文字：%@", all.join(QStringLiteral(" | "))));
    };
    SystemPermissions& permissions = SystemPermissions::current();
    const OperatingSystemVersion version = permissions.operatingSystemVersion();
    const bool newPasteboard = version >= OperatingSystemVersion{15, 4, 0};
    const int behavior = permissions.pasteboardAccessBehavior();
    const PasteboardAccess::Status status = PasteboardAccess::status();
    if (newPasteboard && kind == PermissionKind::pasteboard)
        say(QStringLiteral("   ")
            + L("剪贴板 accessBehavior = %ld（0 默认 1 询问 2 始终允许 3 始终拒绝），状态 %@", behavior, statusName(status)));
    switch (kind) {
    case PermissionKind::accessibility:
    case PermissionKind::inputMonitoring: listCheck(); break;
    case PermissionKind::pasteboard:
        if (newPasteboard && behavior != SystemPermissions::pasteboardDefault) {
            if (listed || status != PasteboardAccess::Status::allowed)
                listCheck();
            else
                say(QStringLiteral("   ")
                    + L("“%@”列表里没有 Tovrane，但 Tovrane 已经是“始终允许”，读剪贴板不受影响",
                        PermissionKinds::paneTitle(PermissionKind::pasteboard)));
        } else {
            say(QStringLiteral("   ")
                + L("“粘贴”列表：系统没问过 Tovrane，列表里没有它是正常的（%@）", listed ? L("实际有") : L("实际没有")));
        }
        break;
    case PermissionKind::fullDiskAccess:
        if (listed)
            listCheck();
        else
            say(QStringLiteral("   ")
                + L("“%@”列表里还没有 Tovrane，要把浮窗里的图标拖进去",
                    PermissionKinds::paneTitle(PermissionKind::fullDiskAccess)));
        break;
    }
}

// ---- probes

QString GuideTest::describe(const Rect& rect)
{
    auto whole = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
    return QStringLiteral("(%1, %2, %3×%4)")
        .arg(whole(rect.minX()), whole(rect.minY()), whole(rect.width()), whole(rect.height()));
}

QString GuideTest::side(const Rect& s, const Rect& p)
{
    if (s.minY() >= p.maxY()) return L("下方");
    if (p.minX() >= s.maxX()) return L("右边");
    if (s.minX() >= p.maxX()) return L("左边");
    if (p.minY() >= s.maxY()) return L("上方");
    return L("里面");
}

const std::map<PermissionKind, std::vector<QString>>& GuideTest::paneTitles()
{
    static const std::map<PermissionKind, std::vector<QString>> titles{
        {PermissionKind::accessibility,
         {QStringLiteral("辅助功能"), QStringLiteral("设备控制和数据访问"), QStringLiteral("Accessibility")}},
        {PermissionKind::inputMonitoring, {QStringLiteral("输入监控"), QStringLiteral("Input Monitoring")}},
        {PermissionKind::pasteboard,
         {QStringLiteral("粘贴"), QStringLiteral("从其他App粘贴"), QStringLiteral("Paste"), QStringLiteral("Pasteboard")}},
        {PermissionKind::fullDiskAccess, {QStringLiteral("完全磁盘访问权限"), QStringLiteral("Full Disk Access")}},
    };
    return titles;
}

std::optional<Workspace::RunningApplication> GuideTest::systemSettings()
{
    for (const auto& app : Workspace::current().runningApplications())
        if (app.bundleIdentifier == systemSettingsID) return app;
    return std::nullopt;
}

std::optional<AXUIElement> GuideTest::settingsAXWindow()
{
    const auto settings = systemSettings();
    if (!settings) return std::nullopt;
    Accessibility& ax = Accessibility::current();
    AXAnyValue value;
    if (ax.copyAttributeValue(ax.application(settings->pid), QStringLiteral("AXFocusedWindow"), value) != AXError::success)
        return std::nullopt;
    if (const AXUIElement* window = value.element()) return *window;
    return std::nullopt;
}

std::optional<QString> GuideTest::string(const AXUIElement& element, const QString& attribute)
{
    AXAnyValue value;
    if (Accessibility::current().copyAttributeValue(element, attribute, value) != AXError::success) return std::nullopt;
    if (const QString* text = value.string()) return *text;
    return std::nullopt;
}

std::vector<QString> GuideTest::texts(const AXUIElement& root)
{
    std::vector<QString> found;
    walk(root, [&](const QString& text) {
        if (std::find(found.begin(), found.end(), text) == found.end()) found.push_back(text);
        return false;
    });
    return found;
}

bool GuideTest::containsText(const AXUIElement& root, const QString& text)
{
    bool seen = false;
    walk(root, [&](const QString& candidate) { return seen = candidate.contains(text); });
    return seen;
}
