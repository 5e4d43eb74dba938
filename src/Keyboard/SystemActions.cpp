#include "Keyboard/SystemActions.h"

#include "Base/Json.h"
#include "Base/Log.h"
#include "Platform/DesktopActions.h"
#include "Platform/HostServices.h"
#include "Platform/PrivateFunctions.h"
#include "Platform/PreferenceDomains.h"
#include "Platform/UserDefaults.h"
#include "Shared/Synthetic.h"

#include <limits>
#include <mutex>

namespace SystemActionsDetail {

// One lookup of a private function per host, made once, whichever thread asks first.
template <typename Fn>
struct PrivateLookup {
    std::once_flag once;
    std::optional<Fn> function;
};

template <typename Tag, typename Fn>
std::optional<Fn> lookUpOnce(const std::optional<QString>& library, const QString& symbol, PrivateFunctions::Binding binding)
{
    auto lookup = HostServices::current().service<Tag>();
    std::call_once(lookup->once, [&] { lookup->function = PrivateFunctions::current().find<Fn>(library, symbol, binding); });
    return lookup->function;
}

struct DockLookup : PrivateLookup<PrivateFunctions::CoreDockSendNotification> { };
struct LoginLookup : PrivateLookup<PrivateFunctions::SACLockScreenImmediate> { };

constexpr std::uint64_t control = 0x40000, command = 0x100000;
constexpr std::uint64_t modifierMask = 0x1e0000;

// Presses the user's shortcut for `hotKey` (or `fallback`) once the modifiers are released.
void pressShortcut(std::optional<int> hotKey, KeyStroke fallback)
{
    Synthetic::afterModifiersReleased(1.5, [hotKey, fallback] {
        // Read at the moment of pressing: the user may have changed it meanwhile.
        const std::optional<KeyStroke> mine = hotKey ? SymbolicHotKeys::stroke(*hotKey) : std::nullopt;
        Synthetic::tap(mine.value_or(fallback), EventTapLocation::hid);
    });
}

// The text as a decimal integer (an optional sign, then digits, within 64 bits).
std::optional<std::int64_t> decimal(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    int i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i >= text.size()) return std::nullopt;
    // Gathered as a negative number, whose range holds the smallest 64-bit value too.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const int digit = c.unicode() - '0';
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return -value;
}

}  // namespace SystemActionsDetail

using namespace SystemActionsDetail;

std::optional<PrivateFunctions::CoreDockSendNotification> DockNotification::function()
{
    return lookUpOnce<DockLookup, PrivateFunctions::CoreDockSendNotification>(
        std::nullopt, QStringLiteral("CoreDockSendNotification"), PrivateFunctions::Binding::lazy);
}

std::optional<PrivateFunctions::SACLockScreenImmediate> LoginFramework::function()
{
    return lookUpOnce<LoginLookup, PrivateFunctions::SACLockScreenImmediate>(
        QString::fromLatin1(LoginFramework::path), QStringLiteral("SACLockScreenImmediate"), PrivateFunctions::Binding::lazy);
}

std::optional<KeyStroke> SymbolicHotKeys::stroke(int id)
{
    auto suite = PreferenceDomains::current().openSuite(QStringLiteral("com.apple.symbolichotkeys"));
    if (!suite) return std::nullopt;
    const auto table = suite->dictionary(QStringLiteral("AppleSymbolicHotKeys"));
    if (!table || !table->is_object()) return std::nullopt;
    const auto entry = table->find(std::to_string(id));
    if (entry == table->end()) return std::nullopt;
    return parse(*entry);
}

std::optional<KeyStroke> SymbolicHotKeys::parse(const Json& entry)
{
    if (!entry.is_object()) return std::nullopt;
    if (const auto enabled = entry.find("enabled"); enabled != entry.end())
        if (enabled->is_boolean() && !enabled->get<bool>()) return std::nullopt;
    const auto value = entry.find("value");
    if (value == entry.end() || !value->is_object()) return std::nullopt;
    const auto parameters = value->find("parameters");
    if (parameters == value->end() || !parameters->is_array() || parameters->size() < 3) return std::nullopt;
    for (const Json& p : *parameters)
        if (!p.is_number_integer()) return std::nullopt;  // a real, a Boolean or a text is no integer
    const Json& key = (*parameters)[1];
    const Json& flags = (*parameters)[2];
    // The whole value is checked before it is narrowed to a key code.
    if (key.is_number_unsigned() ? key.get<std::uint64_t>() > 65534
                                 : (key.get<std::int64_t>() < 0 || key.get<std::int64_t>() > 65534))
        return std::nullopt;
    const std::uint64_t bits = flags.is_number_unsigned() ? flags.get<std::uint64_t>() : std::uint64_t(flags.get<std::int64_t>());
    return KeyStroke{std::uint16_t(key.get<std::uint64_t>()), bits & modifierMask};
}

// Where the desktop has its own way to do `action`, it does it.
static bool byTheDesktop(DesktopActions::Action action)
{
    DesktopActions* desktop = DesktopActions::current();
    if (!desktop) return false;
    desktop->perform(action);
    return true;
}

void SystemActions::showDesktop()
{
    if (byTheDesktop(DesktopActions::Action::showDesktop)) return;
    if (auto dock = DockNotification::function()) {
        (*dock)(QStringLiteral("com.apple.showdesktop.awake"), 0);
        return;
    }
    pressShortcut(36, KeyStroke{103, 0});
}

void SystemActions::missionControl()
{
    if (byTheDesktop(DesktopActions::Action::taskView)) return;
    if (auto dock = DockNotification::function()) {
        (*dock)(QStringLiteral("com.apple.expose.awake"), 0);
        return;
    }
    pressShortcut(32, KeyStroke{126, control});
}

void SystemActions::lockScreen()
{
    if (byTheDesktop(DesktopActions::Action::lockScreen)) return;
    if (auto lock = LoginFramework::function()) {
        (*lock)();
        return;
    }
    pressShortcut(std::nullopt, KeyStroke{12, control | command});
}

void SystemActions::openSpotlight() { pressShortcut(64, KeyStroke{49, command}); }

void SystemActions::switchInputSource()
{
    if (byTheDesktop(DesktopActions::Action::switchInputSource)) return;
    pressShortcut(60, KeyStroke{49, control});
}

void CapsLockLeftovers::restore(UserDefaults& defaults)
{
    const QString switchKey = QStringLiteral("capsLock.originalSwitchEnabled");
    const QString stateKey = QStringLiteral("capsLock.originalRomanSwitchState");
    if (const auto enabled = defaults.string(switchKey)) {
        const auto setSwitch = PrivateFunctions::current().find<PrivateFunctions::TISSetRomanSwitchState>(
            QStringLiteral("/System/Library/Frameworks/Carbon.framework/Carbon"), QStringLiteral("TISSetRomanSwitchState"),
            PrivateFunctions::Binding::immediate);
        if (setSwitch) {
            (*setSwitch)(*enabled == QLatin1String("1"));
            Log::keyboard().notice(QStringLiteral("还原 Caps Lock 切换输入法的系统设置：%1").arg(*enabled));
        }
        defaults.remove(switchKey);
    }
    if (const auto state = defaults.string(stateKey)) {
        const QString domain = QStringLiteral("com.apple.HIToolbox");
        const QString key = QStringLiteral("TISRomanSwitchState");
        PreferenceDomains& prefs = PreferenceDomains::current();
        if (*state == QLatin1String("absent"))
            prefs.setValue(domain, key, std::nullopt);
        else
            prefs.setValue(domain, key, Json(decimal(*state).value_or(1)));
        prefs.synchronize(domain);
        defaults.remove(stateKey);
    }
}
