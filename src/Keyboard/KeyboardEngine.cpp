#include "Keyboard/KeyboardEngine.h"

#include "Base/SerialQueue.h"
#include "Keyboard/KeyMapper.h"
#include "Platform/EventSystem.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/PasteKeys.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Shared/AppCatalog.h"
#include "Shared/CaptureClipboard.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Synthetic.h"

#include <algorithm>
#include <chrono>

namespace EngineKeys {
constexpr std::uint16_t leftControl = 59, rightControl = 62;
constexpr std::uint16_t x = 7, c = 8, returnKey = 36, tab = 48, esc = 53, command = 55, enter = 76, f3 = 99;
// Command with the left-Command device bit, and the device bits of the left Command and both Options.
constexpr EventFlags commandDown = EventFlag::command | EventFlag::leftCommand;
constexpr EventFlags commandAndOptionBits = EventFlag::command | EventFlag::leftCommand | EventFlag::leftOption
                                            | EventFlag::rightOption;
}  // namespace EngineKeys

KeyboardEngine::KeyboardEngine(Locked<AppConfig> config, FrontAppTracker& environment, CommandHandler onCommand)
    : devices(InputDeviceMonitor::keyboards()), m_config(std::move(config)), m_environment(environment),
      m_onCommand(std::move(onCommand))
{
}

KeyboardEngine::~KeyboardEngine() { m_lifetime.end(); }

void KeyboardEngine::onMain(std::function<void()> work) { MainQueue::async(m_lifetime.guard(std::move(work))); }

std::optional<Event> KeyboardEngine::handle(EventType type, Event& event, EventTapProxy proxy)
{
    const AppConfig config = m_config.read();
    KeyboardLayoutKind layout = config.keyboard.layoutFor(devices->activeDevice());
    if (m_lastPublishedLayout != layout) {
        m_lastPublishedLayout = layout;
        m_environment.keyboardLayout.write(layout);
    }
    if (m_environment.recordingShortcut.read() && !m_switcherOpen) return event;
    if (m_switcherOpen && !(event.flags() & m_switcherAltFlag)) closeSwitcher(proxy);

    if (type == EventType::flagsChanged) {
        if (!m_environment.captureActive.read()) watchDoubleControl(event, config);
        if (m_switcherOpen) {
            // The application keeps seeing Command held while the user holds Option.
            EventFlags flags = event.flags() & ~m_switcherAltFlag & ~EngineKeys::commandAndOptionBits;
            event.setFlags(flags | EngineKeys::commandDown);
        }
        return event;
    }

    const std::uint16_t keyCode = event.keyCode();
    if (type == EventType::keyUp)
        return m_switcherOpen ? handleWhileSwitcherOpen(keyCode, false, event, proxy) : handleKeyUp(keyCode, event, proxy);
    if (type != EventType::keyDown) return event;

    doubleControl.state = {};
    if (m_switcherOpen) return handleWhileSwitcherOpen(keyCode, true, event, proxy);
    const bool isRepeat = event.integerValueField(EventField::keyboardEventAutorepeat) != 0;
    const EventFlags modifierFlags = event.flags() & EventFlag::modifierKeys;

    if (m_environment.captureActive.read()) {
        if (!isRepeat) return event;
        const auto it = m_activeKeys.find(keyCode);
        if (it != m_activeKeys.end() && it->second.kind() != KeyAction::Case::pass) return std::nullopt;
        return event;
    }
    const bool clipboardPanel = m_environment.clipboardPanelActive.read();
    if (clipboardPanel && keyCode == EngineKeys::f3 && modifierFlags == 0) return event;
    const bool fileSearchPanel = m_environment.fileSearchPanelActive.read();
    const bool ownPanel = clipboardPanel || fileSearchPanel || m_environment.snapAssistActive.read();
    const AppIdentity front = m_environment.current.read();
    AppKind appKind = AppCatalog::kind(front, config.keyboard.excludedApps);
    // A terminal of the window system's own, known by the keys it pastes with, is a terminal too.
    // The answer costs a round trip to the window system, so it is kept until the front process changes.
    if (appKind == AppKind::normal && !ownPanel) {
        Workspace& workspace = Workspace::current();
        if (const auto app = workspace.frontmostApplication()) {
            if (app->pid != m_pasteKeysPid) {
                m_pasteKeysPid = app->pid;
                m_pasteKeysTerminal = workspace.pasteKeys(app->pid) != Workspace::PasteKeys{};
            }
            if (m_pasteKeysTerminal) appKind = AppKind::terminal;
        }
    }

    if (!isRepeat && (appKind != AppKind::excluded || ownPanel)) {
        if (const auto learned = learnLayout(keyCode, event.flags(), layout, config)) layout = *learned;
    }

    KeyMapper mapper;
    mapper.config = config.keyboard;
    mapper.config.layout = layout;

    std::optional<KeyAction> action;
    if (isRepeat) {
        if (m_swallowedKeys.contains(keyCode)) return std::nullopt;
        if (const auto it = m_activeKeys.find(keyCode); it != m_activeKeys.end()) action = it->second;
    }
    const bool replay = action.has_value();
    if (!action) {
        const bool finishOrCancel = keyCode == EngineKeys::returnKey || keyCode == EngineKeys::enter
                                    || keyCode == EngineKeys::esc;
        if (m_environment.scrollingCaptureActive.read() && modifierFlags == 0 && finishOrCancel) {
            action = KeyAction::command(keyCode == EngineKeys::esc ? SystemCommand::cancelScrollingCapture()
                                                                   : SystemCommand::finishScrollingCapture());
        } else {
            KeyContext context;
            if (ownPanel) {
                context.focus = [] { return FocusKind::text; };
                context.searchPanelActive = clipboardPanel || fileSearchPanel;
                context.fileSearchPanelActive = fileSearchPanel && !clipboardPanel;
            } else {
                context.appKind = appKind;
                context.isBrowser = front.bundleID && AppCatalog::browsers().contains(*front.bundleID);
                context.focus = [this] {
                    const auto element = m_focusInspector.focusedElement();
                    return element ? FocusInspector::focusKind(*element) : FocusKind::unknown;
                };
                context.hasCopiedScreenshot = [] {
                    const auto tracker = CaptureClipboard::general().tracker;
                    return tracker && tracker->containsScreenshot();
                };
            }
            context.clipboardEnabled = config.clipboard.enabled;
            context.clipboardOpenShortcut = config.clipboard.openShortcut;
            context.clipboardPastePlainShortcut = config.clipboard.pastePlainShortcut;
            context.inputSourceID = m_environment.inputSourceID.read();
            context.windowShortcuts = config.window.enabled;
            action = mapper.action(keyCode, event.flags(), context);
        }
    }

    bool swallow = true;
    carryOut(*action, keyCode, replay, event, proxy, swallow);
    if (!swallow) return event;
    return std::nullopt;
}

std::optional<KeyboardLayoutKind> KeyboardEngine::learnLayout(std::uint16_t keyCode, EventFlags flags, KeyboardLayoutKind current,
                                                              const AppConfig& config)
{
    if (!config.keyboard.enabled || !config.keyboard.autoDetectLayout || !learningEnabled.read()) return std::nullopt;
    const std::optional<InputDevice> device = devices->activeDevice();
    if (device && (device->vendorID == 76 || device->vendorID == 1452)) return std::nullopt;  // Apple's own
    const auto learned = inference.observe(keyCode, flags, current, device ? std::optional<QString>(device->key) : std::nullopt);
    if (!learned) return std::nullopt;
    if (m_lastPublishedLayout != learned) {
        m_lastPublishedLayout = learned;
        m_environment.keyboardLayout.write(*learned);
    }
    record(*learned, device);
    return learned;
}

void KeyboardEngine::record(KeyboardLayoutKind layout, const std::optional<InputDevice>& device)
{
    m_config.withLock([&](AppConfig& config) {
        if (device)
            config.keyboard.layouts.insert_or_assign(device->key, layout);
        else
            config.keyboard.layout = layout;
    });
    onMain([this, device, layout] {
        if (onLayoutLearned) onLayoutLearned(device, layout);
    });
}

void KeyboardEngine::carryOut(const KeyAction& action, std::uint16_t keyCode, bool isRepeat, const Event& event,
                              EventTapProxy proxy, bool& swallow)
{
    m_activeKeys.insert_or_assign(keyCode, action);
    switch (action.kind()) {
    case KeyAction::Case::command:
        // A key that already reached its application (a real window system that did not hold it)
        // belongs to that application: no command of the program's own runs for it.
        if (!isRepeat && !isAlreadyDelivered(event)) {
            const SystemCommand command = *action.systemCommand();
            onMain([this, command] {
                if (m_onCommand) m_onCommand(command);
            });
        }
        return;
    case KeyAction::Case::send: {
        const KeyStroke stroke = *action.stroke();
        reportCopyOrCut(stroke.keyCode, stroke.flags, false);
        m_sentStrokes.insert_or_assign(keyCode, stroke);
        postKey(stroke, true, &event, proxy);
        return;
    }
    case KeyAction::Case::pass:
        reportCopyOrCut(keyCode, event.flags(), true);
        swallow = false;
        return;
    case KeyAction::Case::appSwitcher: {
        if (!m_switcherOpen) {
            m_switcherOpen = true;
            m_switcherAltFlag = EventFlag::option;
            postCommandKey(EngineKeys::commandDown, proxy);
        }
        const KeyStroke stroke{EngineKeys::tab, EventFlag::command | (action.reverse() ? EventFlag::shift : 0)};
        m_sentStrokes.insert_or_assign(keyCode, stroke);
        postKey(stroke, true, &event, proxy);
        return;
    }
    case KeyAction::Case::finderCut:
        if (!isRepeat) onMain([this] { startFinderCutOnMain(); });
        return;
    case KeyAction::Case::finderPaste: onMain([this, isRepeat] { performFinderPasteOnMain(isRepeat, 4); }); return;
    }
}

void KeyboardEngine::reportCopyOrCut(std::uint16_t keyCode, EventFlags flags, bool passed)
{
    const EventFlags held = flags & (EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command);
    bool report = false;
    bool cancelCut = false;  // a copy in Finder replaces what a pending cut would move
    if (keyCode == EngineKeys::x) {
        report = held == EventFlag::command;
    } else if (keyCode == EngineKeys::c && passed) {
        cancelCut = (held & EventFlag::command) != 0;
        report = (held & ~EventFlag::shift) == EventFlag::command;
    } else if (keyCode == EngineKeys::c) {
        cancelCut = report = held == EventFlag::command;
    }
    if (!report && !cancelCut) return;
    onMain([this, report, cancelCut] {
        if (cancelCut) cancelFinderCutOnMain();
        if (report && onCopyOrCut) onCopyOrCut();
    });
}

std::optional<Event> KeyboardEngine::handleKeyUp(std::uint16_t keyCode, const Event& event, EventTapProxy proxy)
{
    if (m_swallowedKeys.erase(keyCode)) {
        m_activeKeys.erase(keyCode);
        return std::nullopt;
    }
    const auto it = m_activeKeys.find(keyCode);
    if (it == m_activeKeys.end()) return event;
    const bool passed = it->second.kind() == KeyAction::Case::pass;
    m_activeKeys.erase(it);
    if (passed) return event;
    if (const auto sent = m_sentStrokes.find(keyCode); sent != m_sentStrokes.end()) {
        const KeyStroke stroke = sent->second;
        m_sentStrokes.erase(sent);
        postKey(stroke, false, &event, proxy);
    }
    return std::nullopt;
}

void KeyboardEngine::postKey(const KeyStroke& stroke, bool down, const Event* original, EventTapProxy proxy)
{
    if (auto made = Synthetic::keyEvent(stroke, down, original)) EventSystem::current().postToProxy(proxy, *made);
}

void KeyboardEngine::watchDoubleControl(const Event& event, const AppConfig& config)
{
    using Phase = DoubleTapDetector::Phase;
    using State = DoubleTapDetector::State;
    auto& state = doubleControl.state;
    const std::uint16_t keyCode = event.keyCode();
    if ((keyCode != EngineKeys::leftControl && keyCode != EngineKeys::rightControl) || !config.fileSearch.enabled) {
        state = {};
        return;
    }
    const bool press = (event.flags() & EventFlag::control) != 0;
    // Presses and pauses are timed by when the keys moved, not by when this thread got to them: a busy
    // machine that handles both events of a tap late must not stretch the press. Events without a time
    // of their own fall back to now.
    const double handled = std::chrono::duration<double>(currentScheduler().uptime()).count();
    const double now = event.timestamp() != 0 ? double(event.timestamp()) / 1e9 : handled;
    if (!press && (state.phase == Phase::firstDown || state.phase == Phase::secondDown)) {
        const EventSystem& events = EventSystem::current();
        const auto since = [&](EventType type) {
            return events.secondsSinceLastEventType(EventSourceStateID::combinedSessionState, type);
        };
        const double click = std::min(
            {since(EventType::leftMouseDown), since(EventType::rightMouseDown), since(EventType::otherMouseDown)});
        if (click < handled - state.time) {  // a click during the press
            state = {};
            return;
        }
    }
    if (event.flags() & (EventFlag::shift | EventFlag::option | EventFlag::command | EventFlag::secondaryFn)) {
        state = {};
        return;
    }
    if (press) {
        const bool second = state.phase == Phase::firstUp && now - state.time <= doubleControl.maxGap;
        state = State{second ? Phase::secondDown : Phase::firstDown, now};
        return;
    }
    if (state.phase == Phase::firstDown) {
        state = now - state.time <= doubleControl.maxPress ? State{Phase::firstUp, now} : State{};
        return;
    }
    const bool fire = state.phase == Phase::secondDown && now - state.time <= doubleControl.maxPress;
    state = {};
    if (!fire) return;
    if (AppCatalog::kind(m_environment.current.read(), config.keyboard.excludedApps) == AppKind::excluded) return;
    onMain([this] {
        if (m_onCommand) m_onCommand(SystemCommand::fileSearch());
    });
}

std::optional<Event> KeyboardEngine::handleWhileSwitcherOpen(std::uint16_t keyCode, bool isDown, const Event& event,
                                                             EventTapProxy proxy)
{
    const EventFlags flags = (event.flags() & (EventFlag::shift | EventFlag::control)) | EventFlag::command;
    if (!isDown) {
        m_activeKeys.erase(keyCode);
        if (const auto sent = m_sentStrokes.find(keyCode); sent != m_sentStrokes.end()) {
            const KeyStroke stroke = sent->second;
            m_sentStrokes.erase(sent);
            postKey(stroke, false, &event, proxy);
        } else {
            postKey(KeyStroke{keyCode, flags}, false, &event, proxy);
        }
        return std::nullopt;
    }
    if (keyCode == EngineKeys::esc) {
        postKey(KeyStroke{keyCode, flags}, true, &event, proxy);
        postKey(KeyStroke{keyCode, flags}, false, &event, proxy);
        closeSwitcher(proxy);
        m_swallowedKeys.insert(keyCode);
        return std::nullopt;
    }
    const KeyStroke stroke{keyCode, flags};
    m_activeKeys.insert_or_assign(keyCode, KeyAction::send(stroke));
    m_sentStrokes.insert_or_assign(keyCode, stroke);
    postKey(stroke, true, &event, proxy);
    return std::nullopt;
}

void KeyboardEngine::closeSwitcher(EventTapProxy proxy)
{
    m_switcherOpen = false;
    postCommandKey(0, proxy);
}

void KeyboardEngine::postCommandKey(EventFlags flags, EventTapProxy proxy)
{
    EventSystem& events = EventSystem::current();
    const auto& source = Synthetic::source();
    auto made = events.createKeyboardEvent(source ? &*source : nullptr, EngineKeys::command, flags != 0);
    if (!made) return;
    made->setType(EventType::flagsChanged);
    made->setFlags(flags);
    made->setIntegerValueField(EventField::eventSourceUserData, Synthetic::marker);
    events.postToProxy(proxy, *made);
}

void KeyboardEngine::reset(EventTapProxy proxy)
{
    doubleControl.state = {};
    if (m_switcherOpen) closeSwitcher(proxy);
    for (const auto& [keyCode, stroke] : m_sentStrokes) postKey(stroke, false, nullptr, proxy);
    m_sentStrokes.clear();
    m_activeKeys.clear();
    m_swallowedKeys.clear();
}
