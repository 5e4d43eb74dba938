// Everyday words typed into the search panel, then Return: System Settings comes forward on its
// Bluetooth pane.
#include "App/SelfTest/SelfTest.h"

#include "Platform/Accessibility.h"
#include "Platform/Pointer.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/Window/FocusInspector.h"
#include "Shared/Window/ScreenGeometry.h"

#include <memory>

namespace {

const QString systemSearchSettingsID = QStringLiteral("com.apple.systempreferences");
constexpr std::uint16_t systemSearchReturnKey = 36;

// The pointer where a window of the program is shown: the window system's coordinates.
Point systemSearchPointer() { return ScreenGeometry::appKitRect(Rect(Pointer::current().location(), Size{0, 0})).origin; }

bool systemSearchSettingsInFront()
{
    const auto front = Workspace::current().frontmostApplication();
    return front && front->bundleIdentifier == systemSearchSettingsID;
}

// System Settings in front with its focused window on the Bluetooth pane, in any of its languages.
bool systemSearchBluetoothShown()
{
    const auto front = Workspace::current().frontmostApplication();
    if (!front || front->bundleIdentifier != systemSearchSettingsID) return false;
    Accessibility& ax = Accessibility::current();
    AXAnyValue value;
    if (ax.copyAttributeValue(ax.application(front->pid), QStringLiteral("AXFocusedWindow"), value) != AXError::success)
        return false;
    const AXUIElement* window = value.element();
    if (!window) return false;
    const std::optional<QString> title = FocusInspector::string(*window, QStringLiteral("AXTitle"));
    if (!title) return false;
    return title->contains(QLatin1String("Bluetooth"), Qt::CaseInsensitive) || title->contains(QStringLiteral("蓝牙"))
           || title->contains(QStringLiteral("藍牙"));
}

}  // namespace

void SelfTest::systemSearchTest(Next done)
{
    FileSearch* search = fileSearch();
    if (!search || !search->isBuilt() || !m_config.fileSearch.enabled) {
        ++m_failed;
        say(L("❌ 系统功能搜索：搜索未开启"));
        return done();
    }
    const std::optional<Workspace::RunningApplication> earlier = Workspace::current().frontmostApplication();
    auto cleanUp = [search, earlier, done] {
        search->hide();
        if (earlier && systemSearchSettingsInFront()) Workspace::current().activate(earlier->pid);
        done();
    };
    auto failWith = [this, cleanUp](const QString& line) {
        ++m_failed;
        say(line);
        cleanUp();
    };
    search->show(systemSearchPointer());
    waitUntil(
        3, [search] { return search->fieldFocused(); },
        [this, search, failWith, cleanUp](bool focused) {
            if (!focused) return failWith(L("❌ 系统功能搜索：搜索框未获得焦点"));
            const QString phrase = QStringLiteral("耳机连不上怎么办");
            search->insertText(phrase);
            waitUntil(
                2, [search, phrase] { return search->query() == phrase; },
                [this, search, failWith, cleanUp](bool arrived) {
                    if (!arrived) return failWith(L("❌ 输入口语搜索：编辑器未提交查询"));
                    if (!search->panelKey() || !search->sendKeyToPanel(systemSearchReturnKey, QStringLiteral("\r")))
                        return failWith(L("❌ 系统功能搜索：面板已失焦"));
                    waitUntil(
                        6, [search] { return !search->panelVisible() && systemSearchBluetoothShown(); },
                        [this, cleanUp](bool shown) {
                            check(L("输入口语并按回车打开系统蓝牙设置"), shown, QString());
                            cleanUp();
                        });
                });
        });
}
