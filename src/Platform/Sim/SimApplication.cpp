#include "Platform/Sim/SimApplication.h"

#include "Platform/Sim/SimTerminalSession.h"
#include "Platform/Sim/SimTextModel.h"
#include "Platform/Sim/SimWorld.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString valueAttribute = QStringLiteral("AXValue");
const QString selectionAttribute = QStringLiteral("AXSelectedTextRange");

bool isKeyDown(const Event& event) { return event.type() == EventType::keyDown; }

}  // namespace

// ---- recording only

SimApplication::SimApplication(SimWorld& world, SimDesktop::Application record) : m_world(world), m_record(std::move(record)) { }

SimApplication::~SimApplication() = default;

AXUIElement SimApplication::element() const { return m_world.accessibility.application(pid()); }

void SimApplication::handle(const Event&) { }

AXUIElement SimApplication::addWindow(Rect frame, const QString& title)
{
    return m_world.accessibility.addWindow(pid(), frame, title);
}

std::uint32_t SimApplication::windowNumber(const AXUIElement& window) const
{
    return m_world.accessibility.listedWindow(window).value_or(0);
}

// ---- text fields

SimTextApplication::~SimTextApplication() = default;

SimTextModel& SimTextApplication::modelFor(const AXUIElement& field)
{
    if (!m_model || m_modelField != field) {
        m_model = std::make_unique<SimTextModel>(multiLine());
        m_modelField = field;
    }
    return *m_model;
}

void SimTextApplication::handle(const Event& event)
{
    if (!isKeyDown(event)) return;
    std::lock_guard guard(m_mutex);
    const auto target = field();
    if (!target) return;
    SimAccessibility& ax = m_world.accessibility;
    SimTextModel& model = modelFor(*target);
    // Start from what the field holds now: the program may have written it.
    const auto value = ax.attribute(*target, valueAttribute);
    const auto selection = ax.attribute(*target, selectionAttribute);
    TextRange range;
    if (!selection || !selection->value() || !selection->value()->get(range)) range = {long(model.value().size()), 0};
    model.sync(value && value->string() ? *value->string() : QString(), range);
    if (!model.key(event.keyCode(), event.flags(), *m_world.pasteboard)) return;
    ax.setAttribute(*target, valueAttribute, model.value());
    ax.setAttribute(*target, selectionAttribute, AXValue::range(model.selection()));
}

SimTextEditor::SimTextEditor(SimWorld& world, SimDesktop::Application record) : SimTextApplication(world, std::move(record))
{
    const Rect frame(100, 100, 600, 400);
    m_window = addWindow(frame, QStringLiteral("Untitled"));
    m_field = world.accessibility.addTextField(m_window,
                                               Rect(frame.minX(), frame.minY() + SimEventSystem::titleBarHeight, frame.width(),
                                                    frame.height() - SimEventSystem::titleBarHeight),
                                               QString(), QStringLiteral("AXTextArea"));
    world.accessibility.focus(m_field);
}

SimSingleLineApplication::SimSingleLineApplication(SimWorld& world, SimDesktop::Application record)
    : SimTextApplication(world, std::move(record))
{
    const Rect frame(200, 200, 400, 200);
    m_window = addWindow(frame, QStringLiteral("Sign In"));
    m_field = world.accessibility.addTextField(m_window, Rect(220, 260, 360, 24), QString());
    world.accessibility.focus(m_field);
}

SimBrowser::SimBrowser(SimWorld& world, SimDesktop::Application record) : SimTextApplication(world, std::move(record))
{
    const Rect frame(50, 50, 1000, 700);
    m_history = {QStringLiteral("New Tab")};
    m_window = addWindow(frame, m_history.front());
    m_webArea = world.accessibility.addElement(m_window, QStringLiteral("AXWebArea"),
                                               {{QStringLiteral("AXPosition"), AXValue::point({frame.minX(), frame.minY() + 80})},
                                                {QStringLiteral("AXSize"), AXValue::size({frame.width(), frame.height() - 80})}});
    world.accessibility.focus(m_webArea);
}

void SimBrowser::handle(const Event& event)
{
    const EventType type = event.type();
    if (type == EventType::otherMouseDown) {
        const auto button = event.integerValueField(EventField::mouseEventButtonNumber);
        if (button == 3) go(-1);
        if (button == 4) go(1);
        return;
    }
    const bool commandAlone = (event.flags() & EventFlag::modifierKeys) == EventFlag::command;
    if (isKeyDown(event) && commandAlone) {
        std::lock_guard guard(m_mutex);
        switch (event.keyCode()) {
        case 33: go(-1); return;  // [
        case 30: go(1); return;  // ]
        case 24: ++m_zoomLevel; return;  // =
        case 27: --m_zoomLevel; return;  // -
        case 15: ++m_reloads; return;  // R
        default: break;
        }
    }
    SimTextApplication::handle(event);
}

void SimBrowser::open(const QString& page)
{
    std::lock_guard guard(m_mutex);
    m_history = m_history.mid(0, m_current + 1);
    m_history.append(page);
    m_current = int(m_history.size()) - 1;
    m_world.accessibility.setAttribute(m_window, QStringLiteral("AXTitle"), page);
}

void SimBrowser::go(int by)
{
    std::lock_guard guard(m_mutex);
    const int to = m_current + by;
    if (to < 0 || to >= int(m_history.size())) return;
    m_current = to;
    m_world.accessibility.setAttribute(m_window, QStringLiteral("AXTitle"), m_history[to]);
}

QString SimBrowser::page() const
{
    std::lock_guard guard(m_mutex);
    return m_history[m_current];
}

int SimBrowser::zoomLevel() const
{
    std::lock_guard guard(m_mutex);
    return m_zoomLevel;
}

int SimBrowser::reloads() const
{
    std::lock_guard guard(m_mutex);
    return m_reloads;
}

std::optional<AXUIElement> SimBrowser::field() const
{
    std::lock_guard guard(m_mutex);
    return m_field;
}

AXUIElement SimBrowser::focusField(const QString& value)
{
    std::lock_guard guard(m_mutex);
    if (!m_field)
        m_field = m_world.accessibility.addTextField(m_webArea, Rect(100, 200, 300, 24), value);
    else {
        m_world.accessibility.setAttribute(*m_field, valueAttribute, value);
        m_world.accessibility.setAttribute(*m_field, selectionAttribute, AXValue::range({long(value.size()), 0}));
    }
    m_world.accessibility.focus(*m_field);
    return *m_field;
}

void SimBrowser::blurField()
{
    std::lock_guard guard(m_mutex);
    if (!m_field) return;
    m_world.accessibility.removeElement(*m_field);
    m_field.reset();
    m_world.accessibility.focus(m_webArea);
}

// ---- the terminal

struct SimTerminal::Session {
    AXUIElement window;
    std::unique_ptr<SimTerminalSession> program;
};

SimTerminal::SimTerminal(SimWorld& world, SimDesktop::Application record) : SimApplication(world, std::move(record))
{
    m_window = addWindow(Rect(150, 150, 700, 450), QStringLiteral("Terminal"));
}

SimTerminal::~SimTerminal()
{
    std::vector<std::unique_ptr<Session>> sessions;
    {
        std::lock_guard guard(m_mutex);
        sessions.swap(m_sessions);
    }
    sessions.clear();  // each hangs its program up and reaps it
}

bool SimTerminal::runCommand(const QString& path)
{
    std::lock_guard guard(m_mutex);
    const double offset = 22.0 * double(m_sessions.size() + 1);
    auto session = std::make_unique<Session>();
    session->window = addWindow(Rect(150 + offset, 150 + offset, 700, 450), QFileInfo(path).fileName());
    SimAccessibility* ax = &m_world.accessibility;
    const AXUIElement window = session->window;
    session->program = SimTerminalSession::start(
        path, [ax, window] { return !ax->listedWindow(window); }, m_world.scheduler);
    if (!session->program) {
        ax->removeElement(window);
        return false;
    }
    ax->focus(window);
    m_sessions.push_back(std::move(session));
    return true;
}

SimTerminalSession* SimTerminal::frontSession() const
{
    std::lock_guard guard(m_mutex);
    for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it)
        if (m_world.accessibility.listedWindow((*it)->window)) return (*it)->program.get();
    return nullptr;
}

std::optional<AXUIElement> SimTerminal::windowOf(const SimTerminalSession& session) const
{
    std::lock_guard guard(m_mutex);
    for (const auto& s : m_sessions)
        if (s->program.get() == &session) return s->window;
    return std::nullopt;
}

bool SimTerminal::programsWaitingForInput() const
{
    std::lock_guard guard(m_mutex);
    return std::all_of(m_sessions.begin(), m_sessions.end(), [](const auto& s) { return s->program->waitingForInput(); });
}

void SimTerminal::setPasteStyle(PasteStyle style)
{
    std::lock_guard guard(m_mutex);
    m_pasteStyle = style;
}

void SimTerminal::handle(const Event& event)
{
    if (!isKeyDown(event)) return;
    const std::uint16_t key = event.keyCode();
    const EventFlags flags = event.flags();
    QByteArray sent;
    if (flags & EventFlag::command) {
        if (key == 9 && !(flags & (EventFlag::shift | EventFlag::option | EventFlag::control))) {
            QByteArray text = m_world.pasteboard->string().value_or(QString()).toUtf8();
            // A terminal sends a pasted line feed as the Return key's carriage return.
            text.replace('\n', '\r');
            if (!text.isEmpty()) send(text, true);
        }
        return;
    }
    switch (key) {
    case 36:
    case 76: sent = "\r"; break;
    case 48: sent = "\t"; break;
    case 51: sent = "\x7f"; break;
    case 53: sent = "\x1b"; break;
    case 117: sent = "\x1b[3~"; break;
    case 123: sent = "\x1b[D"; break;
    case 124: sent = "\x1b[C"; break;
    case 125: sent = "\x1b[B"; break;
    case 126: sent = "\x1b[A"; break;
    default:
        if (flags & EventFlag::option) break;
        if (auto c = SimTextModel::character(key, flags & ~EventFlag::control)) {
            if (flags & EventFlag::control) {
                const char ch = c->toLatin1();
                // Control with a letter (or @ [ \ ] ^ _) gives the control character.
                const char upper = (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch;
                if (upper >= '@' && upper <= '_')
                    sent = QByteArray(1, char(upper - '@'));
                else if (ch == ' ')
                    sent = QByteArray(1, '\0');
            } else {
                sent = QString(*c).toUtf8();
            }
        }
    }
    if (!sent.isEmpty()) send(sent, false);
}

void SimTerminal::send(const QByteArray& bytes, bool paste)
{
    SimTerminalSession* program = frontSession();
    std::lock_guard guard(m_mutex);
    if (!paste) {
        m_input += bytes;
        if (program) program->send(bytes);
        return;
    }
    const PasteStyle style = program ? m_pasteStyle : PasteStyle::native;
    if (style == PasteStyle::keyByKey) {
        // One write per character, as typing it would send.
        const QString text = QString::fromUtf8(bytes);
        for (int i = 0; i < text.size();) {
            const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QByteArray one = text.mid(i, length).toUtf8();
            m_input += one;
            program->send(one);
            i += length;
        }
        return;
    }
    const bool bracketed = style == PasteStyle::native && (!program || program->bracketedPaste());
    const QByteArray wrapped = bracketed ? "\x1b[200~" + bytes + "\x1b[201~" : bytes;
    m_input += wrapped;
    if (program) program->send(wrapped);
}

QByteArray SimTerminal::input() const
{
    std::lock_guard guard(m_mutex);
    return m_input;
}
