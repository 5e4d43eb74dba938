#include "Keyboard/LayoutInference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LayoutInferenceCases {

constexpr EventFlags opt = EventFlag::option, cmd = EventFlag::command, sh = EventFlag::shift, ctl = EventFlag::control;
constexpr std::uint16_t s = 1, v = 9, e = 14, l = 37, tab = 48, f4 = 118, a = 0;
constexpr auto win = KeyboardLayoutKind::windows, mac = KeyboardLayoutKind::mac;

struct Press {
    std::uint16_t key;
    EventFlags flags;
    const char* device;  // nullptr: no keyboard known
};
struct Case {
    std::string name;
    KeyboardLayoutKind current;
    std::vector<Press> presses;
    // What the last press decides; every earlier press decides nothing.
    std::optional<KeyboardLayoutKind> decided;
};

}  // namespace LayoutInferenceCases

using namespace LayoutInferenceCases;

TEST(LayoutInference, DecidesByTheTableAndTwoInARow)
{
    const char* k1 = "1:1:One";
    const char* k2 = "2:2:Two";
    const std::vector<Case> cases = {
        {"Option+E twice on a Windows keyboard", win, {{e, opt, k1}, {e, opt, k1}}, mac},
        {"S, V and L count together", win, {{s, opt, k1}, {v, opt | EventFlag::leftOption, k1}}, mac},
        {"L then S", win, {{l, opt, k1}, {s, opt, k1}}, mac},
        {"one Option+E decides nothing", win, {{e, opt, k1}}, std::nullopt},
        {"Option+E on a Mac keyboard is consistent", mac, {{e, opt, k1}, {e, opt, k1}}, std::nullopt},
        {"Option+Shift+E is no Win chord", win, {{e, opt | sh, k1}, {e, opt | sh, k1}}, std::nullopt},
        {"Command+E is no Win chord", win, {{e, cmd, k1}, {e, cmd, k1}}, std::nullopt},
        {"Option+Tab between clears the count", win, {{e, opt, k1}, {tab, opt, k1}, {e, opt, k1}}, std::nullopt},
        {"an unrelated key leaves the count", win, {{e, opt, k1}, {a, 0, k1}, {e, cmd, k1}, {e, opt, k1}}, mac},
        {"Option+Tab twice on a Mac keyboard", mac, {{tab, opt, k1}, {tab, opt | sh, k1}}, win},
        {"Command+Tab twice on a Windows keyboard", win, {{tab, cmd, k1}, {tab, cmd | sh, k1}}, mac},
        {"Control+Option+Tab is no Alt+Tab", mac, {{tab, opt | ctl, k1}, {tab, opt | ctl, k1}}, std::nullopt},
        {"Command+F4 at once", win, {{f4, cmd, k1}}, mac},
        {"Option+F4 at once", mac, {{f4, opt, k1}}, win},
        {"Option+F4 on a Windows keyboard", win, {{f4, opt, k1}}, std::nullopt},
        {"Shift+Command+F4 is not Alt+F4", win, {{f4, cmd | sh, k1}}, std::nullopt},
        {"two keyboards count apart", win, {{e, opt, k1}, {e, opt, k2}}, std::nullopt},
        {"then the second one decides", win, {{e, opt, k1}, {e, opt, k2}, {e, opt, k2}}, mac},
        {"the other layout restarts", win, {{tab, cmd, k1}, {tab, opt, k1}, {tab, cmd, k1}}, std::nullopt},
        {"no keyboard known counts too", win, {{e, opt, nullptr}, {e, opt, nullptr}}, mac},
        {"no keyboard, then one", win, {{e, opt, nullptr}, {e, opt, k1}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutInference inference;
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            const Press& p = c.presses[i];
            const auto device = p.device ? std::optional<QString>(QString::fromUtf8(p.device)) : std::nullopt;
            const auto got = inference.observe(p.key, p.flags, c.current, device);
            if (i + 1 < c.presses.size())
                EXPECT_EQ(got, std::nullopt) << "press " << i;
            else
                EXPECT_EQ(got, c.decided);
        }
    }
}

TEST(LayoutInference, ADecisionOrAConsistentPressEmptiesThePendingState)
{
    LayoutInference inference;
    inference.observe(e, opt, win, QStringLiteral("k"));
    EXPECT_EQ(inference.pendingLayout, mac);
    EXPECT_EQ(inference.pendingDevice, QStringLiteral("k"));
    EXPECT_EQ(inference.pendingCount, 1);
    inference.observe(a, cmd, win, QStringLiteral("k"));  // not telling: untouched
    EXPECT_EQ(inference.pendingCount, 1);
    inference.observe(f4, opt, win, QStringLiteral("k"));  // points to the current layout
    EXPECT_EQ(inference.pendingLayout, std::nullopt);
    EXPECT_EQ(inference.pendingDevice, std::nullopt);
    EXPECT_EQ(inference.pendingCount, 0);
}
