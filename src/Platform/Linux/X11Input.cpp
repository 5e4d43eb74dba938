// Events of the program's event stream sent to a real X server through XTEST: keys by their
// physical place, with the modifiers pressed before and released after them as a person would,
// and the mouse at its place in the window system.
#include "Platform/Linux/X11Input.h"

#include "Base/Log.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/QtKeyMap.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace x11input {

// Mac key codes of the modifier keys, in the order a person presses them (released the other way).
struct Modifier {
    EventFlags flag;
    std::uint16_t left, right;
};
constexpr Modifier modifiers[] = {
    {EventFlag::command, 55, 54},
    {EventFlag::control, 59, 62},
    {EventFlag::option, 58, 61},
    {EventFlag::shift, 56, 60},
};
constexpr std::uint16_t capsLockKey = 57;
// Most wheel clicks one scroll event turns into.
constexpr std::int64_t maxScrollClicks = 50;

class Poster {
public:
    Poster(std::shared_ptr<X11Connection> connection, std::function<Point()> origin)
        : m_connection(std::move(connection)), m_origin(std::move(origin))
    {
    }

    // Keys still held go up, so that none stays pressed in another program after the program ends.
    ~Poster()
    {
        std::lock_guard guard(m_mutex);
        while (!m_held.empty()) release(m_held.back());
    }

    void post(const Event& event)
    {
        std::lock_guard guard(m_mutex);
        switch (event.type()) {
        case EventType::keyDown: keyDown(event); break;
        case EventType::keyUp: keyUp(event); break;
        case EventType::flagsChanged: flagsChanged(event); break;
        case EventType::leftMouseDown: button(event, 1, true); break;
        case EventType::leftMouseUp: button(event, 1, false); break;
        case EventType::rightMouseDown: button(event, 3, true); break;
        case EventType::rightMouseUp: button(event, 3, false); break;
        case EventType::otherMouseDown: button(event, otherButton(event), true); break;
        case EventType::otherMouseUp: button(event, otherButton(event), false); break;
        case EventType::mouseMoved:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::otherMouseDragged: move(event); break;
        case EventType::scrollWheel: scroll(event); break;
        default: break;
        }
    }

private:
    // The X key code of a Mac key, when the server's keyboard has that key; refused with a log
    // line otherwise (never typed as another key).
    std::optional<std::uint8_t> keyCode(std::uint16_t mac)
    {
        const auto code = QtKeyMap::x11KeyCode(mac);
        if (code && m_connection->keyHasSymbol(*code)) return *code;
        Log::app().error(QStringLiteral("按键 %1 不在 X 服务器的键盘上，未发送").arg(mac));
        return std::nullopt;
    }

    bool held(std::uint8_t code) const { return std::find(m_held.begin(), m_held.end(), code) != m_held.end(); }

    void press(std::uint8_t code)
    {
        if (m_connection->fakeKey(code, true) && !held(code)) m_held.push_back(code);
    }
    void release(std::uint8_t code)
    {
        m_connection->fakeKey(code, false);
        std::erase(m_held, code);
        std::erase(m_forKey, code);
    }

    void keyDown(const Event& event)
    {
        const std::uint16_t mac = event.keyCode();
        const auto code = keyCode(mac);
        if (!code) return;
        // The modifiers the event carries that are not down yet go down first, for this key only;
        // modifiers pressed for an earlier key that this one does not carry come up.
        for (const Modifier& m : modifiers) {
            const auto left = QtKeyMap::x11KeyCode(m.left), right = QtKeyMap::x11KeyCode(m.right);
            if (!left) continue;
            const bool wanted = event.flags() & m.flag;
            const bool down = held(*left) || (right && held(*right));
            if (wanted && !down) {
                if (!m_connection->keyHasSymbol(*left)) {
                    Log::app().error(QStringLiteral("按键 %1 不在 X 服务器的键盘上，未发送").arg(m.left));
                    releaseForKey();
                    return;
                }
                press(*left);
                m_forKey.push_back(*left);
            } else if (!wanted && std::find(m_forKey.begin(), m_forKey.end(), *left) != m_forKey.end()) {
                release(*left);
            } else if (!wanted) {
                // Held since an earlier modifier change, but not carried by this key (a key that
                // replaced a shortcut, as ⌘A replaces Control+A): up for this key only, so that
                // the receiver sees the key's own flags, and down again after it.
                for (const auto side : {left, right}) {
                    if (!side || !held(*side)) continue;
                    release(*side);
                    // The Super key waits again rather than coming back by itself.
                    if (m.flag == EventFlag::control)
                        m_superWaiting = *side;
                    else
                        m_liftedForKey.push_back(*side);
                }
            }
        }
        press(*code);
    }

    void keyUp(const Event& event)
    {
        const auto code = QtKeyMap::x11KeyCode(event.keyCode());
        if (code && held(*code)) release(*code);
        releaseForKey();
        for (const std::uint8_t lifted : std::exchange(m_liftedForKey, {})) press(lifted);
    }

    void releaseForKey()
    {
        while (!m_forKey.empty()) release(m_forKey.back());
    }

    // A modifier key itself: down while the event's flags hold its modifier.
    void flagsChanged(const Event& event)
    {
        const std::uint16_t mac = event.keyCode();
        if (mac == capsLockKey) {
            // Caps Lock toggles on each press.
            if (const auto code = keyCode(mac)) {
                m_connection->fakeKey(*code, true);
                m_connection->fakeKey(*code, false);
            }
            return;
        }
        const auto it = std::find_if(std::begin(modifiers), std::end(modifiers),
                                     [&](const Modifier& m) { return m.left == mac || m.right == mac; });
        if (it == std::end(modifiers)) return;  // Fn and the like have no X key: nothing changes
        const auto code = keyCode(mac);
        if (!code) return;
        std::erase(m_liftedForKey, *code);  // its own change decides now
        // The Super key (the Mac's Control) goes down only with a key, a click or a wheel turn that
        // it holds: pressed and released by itself it is the desktop's own key (GNOME Shell's
        // overview, Plasma's launcher), which a Control passed on alone, or let up for a key that
        // does not carry it, must not open.
        if (it->flag == EventFlag::control) {
            if (event.flags() & it->flag) {
                m_superWaiting = *code;
            } else {
                if (m_superWaiting == *code) m_superWaiting.reset();
                if (held(*code)) release(*code);
            }
            return;
        }
        if (event.flags() & it->flag) {
            press(*code);
            std::erase(m_forKey, *code);  // stays down until its own release
        } else if (held(*code)) {
            release(*code);
        }
    }

    static std::uint8_t otherButton(const Event& event)
    {
        // The middle button, then back and forward; X numbers 4 to 7 are the wheel.
        const std::int64_t n = event.integerValueField(EventField::mouseEventButtonNumber);
        if (n <= 2) return 2;
        return static_cast<std::uint8_t>(std::min<std::int64_t>(n + 5, 255));
    }

    void move(const Event& event)
    {
        const Point origin = m_origin ? m_origin() : Point{};
        const Point p = event.location();
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        m_connection->fakeMotion(static_cast<int>(std::lround(std::clamp(p.x + origin.x, -32768.0, 32767.0))),
                                 static_cast<int>(std::lround(std::clamp(p.y + origin.y, -32768.0, 32767.0))));
    }

    // A Super key waiting for what it holds goes down now, until its own release.
    void pressWaitingSuper()
    {
        if (m_superWaiting && !held(*m_superWaiting)) press(*m_superWaiting);
    }

    void button(const Event& event, std::uint8_t number, bool press)
    {
        move(event);
        if (press) pressWaitingSuper();
        m_connection->fakeButton(number, press);
    }

    void scroll(const Event& event)
    {
        pressWaitingSuper();
        // A positive line count scrolls up (or left): wheel buttons 4 and 6; negative 5 and 7.
        const auto clicks = [&](int field, std::uint8_t positive, std::uint8_t negative) {
            const std::int64_t lines = event.integerValueField(field);
            const std::uint8_t button = lines > 0 ? positive : negative;
            for (std::int64_t i = 0; i < std::min(std::abs(lines), maxScrollClicks); ++i) {
                m_connection->fakeButton(button, true);
                m_connection->fakeButton(button, false);
            }
        };
        clicks(EventField::scrollWheelEventDeltaAxis1, 4, 5);
        clicks(EventField::scrollWheelEventDeltaAxis2, 6, 7);
    }

    std::shared_ptr<X11Connection> m_connection;
    std::function<Point()> m_origin;
    std::mutex m_mutex;
    std::vector<std::uint8_t> m_held;  // keys this poster holds down
    std::vector<std::uint8_t> m_forKey;  // modifiers pressed for the key that is down, in order
    std::vector<std::uint8_t> m_liftedForKey;  // held modifiers let up for the key that is down
    std::optional<std::uint8_t> m_superWaiting;  // a Super key held in the stream, not yet sent
};

}  // namespace x11input

std::function<void(const Event&)> makeX11EventOutput(std::shared_ptr<X11Connection> connection, std::function<Point()> origin)
{
    auto poster = std::make_shared<x11input::Poster>(std::move(connection), std::move(origin));
    return [poster](const Event& event) { poster->post(event); };
}
