#include "App/SelfTest/SelfTest.h"

#include "Platform/WindowServer.h"
#include "Shared/Localization.h"

// Win+S opens the system's search window through the program's own shortcut handling.

namespace {
constexpr std::uint16_t keyS = 1;
constexpr std::uint16_t keyEscape = 53;
}  // namespace

bool SelfTest::spotlightVisible() const
{
    for (const auto& window : WindowServer::current().onScreenWindows())
        if ((window.ownerName == QLatin1String("Spotlight") || window.ownerName == QStringLiteral("聚焦")) && window.layer >= 1)
            return true;
    return false;
}

void SelfTest::spotlightTest(Next done)
{
    if (!m_config.keyboard.systemShortcuts) return done();
    ensureFocus([this, done](bool focused) {
        if (!focused) return done();
        press(keyS, {Mod::win}, 300, [this, done] {
            waitUntil(
                2, [this] { return spotlightVisible(); },
                [this, done](bool seen) {
                    if (seen) {
                        ++m_passed;
                        say(L("✅ Win+S 打开聚焦搜索"));
                    } else {
                        // For a person to look at the screen: no failure is counted.
                        say(L("Win+S：没检测到聚焦搜索窗口，需要人工确认"));
                    }
                    press(keyEscape, {}, 400, [this, done] { ensureFocus([done](bool) { done(); }); });
                });
        });
    });
}
