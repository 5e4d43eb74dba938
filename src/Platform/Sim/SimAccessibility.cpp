// The answering layer of the simulated accessibility: requests of the program, reaching the
// application (its delay, its time-out, the Accessibility permission) and reading or writing its tree.
#include "Platform/Sim/SimAccessibility.h"

#include "Base/SerialQueue.h"
#include "Platform/Displays.h"
#include "Platform/Sim/SimAccessibilityNames.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimWindowServer.h"

#include <QGuiApplication>
#include <QWindow>

using namespace SimAXNames;

namespace {

// Element values handed out are new handles (their own time-out), as the platform's copies are.
AXAnyValue fresh(const AXAnyValue& value)
{
    if (const AXUIElement* e = value.element()) return AXUIElement(e->processID(), e->node());
    if (const AXAnyValue::Array* a = value.array()) {
        AXAnyValue::Array copy;
        copy.reserve(a->size());
        for (const auto& member : *a) copy.push_back(fresh(member));
        return copy;
    }
    return value;
}

AXError give(AXAnyValue& out, AXAnyValue value)
{
    out = std::move(value);
    return AXError::success;
}

}  // namespace

bool SimAccessibility::denied() const { return !m_permissions.accessibility(); }

AXError SimAccessibility::reach(const AXUIElement& via, int pid)
{
    Duration delay;
    {
        std::lock_guard guard(m_mutex);
        App* a = app(pid);
        if (!a) return AXError::invalidUIElement;
        delay = a->delay;
    }
    const double t = via.messagingTimeout();
    const Duration timeout = t > 0 ? seconds(t) : defaultTimeout;
    if (delay >= timeout) {
        m_scheduler.spend(timeout);
        return AXError::cannotComplete;
    }
    m_scheduler.spend(delay);
    std::lock_guard guard(m_mutex);
    return app(pid) ? AXError::success : AXError::invalidUIElement;
}

AXError SimAccessibility::read(int pid, std::uint64_t id, const QString& attribute, AXAnyValue& out)
{
    if (pid == ownPID()
        && (id & ownWindowBit || (id == AXUIElement::applicationNode && (attribute == kWindows || attribute == kFocusedWindow))))
        return readOwn(id, attribute, out);
    Node* n = node(pid, id);
    if (!n) return AXError::invalidUIElement;
    if (n->removed.count(attribute)) return AXError::attributeUnsupported;

    if (n->window) {
        const auto w = m_windows.window(*n->window);
        if (!w) return AXError::invalidUIElement;
        if (attribute == kPosition) return give(out, AXValue::point(w->bounds.origin));
        if (attribute == kSize) return give(out, AXValue::size(w->bounds.size));
        if (attribute == kMinimized) return give(out, w->minimized);
        if (attribute == kTitle) return give(out, w->title.value_or(QString()));
    }
    if (auto it = n->attributes.find(attribute); it != n->attributes.end()) {
        out = fresh(it->second);
        return AXError::success;
    }
    if (attribute == kChildren) {
        AXAnyValue::Array list;
        for (std::uint64_t child : n->children) list.push_back(AXUIElement(pid, child));
        return give(out, list);
    }
    if (attribute == kWindows && id == AXUIElement::applicationNode) {
        // Front to back, as the window server orders them.
        std::map<std::uint32_t, std::uint64_t> byNumber;
        for (std::uint64_t child : n->children)
            if (Node* c = node(pid, child); c && c->window) byNumber[*c->window] = child;
        AXAnyValue::Array list;
        for (std::uint32_t number : m_windows.windows(pid))
            if (const auto it = byNumber.find(number); it != byNumber.end()) list.push_back(AXUIElement(pid, it->second));
        return give(out, list);
    }
    if (attribute == kParent && id != AXUIElement::applicationNode) return give(out, AXUIElement(pid, n->parent));
    if (attribute == kWindow && id != AXUIElement::applicationNode && !n->window) {
        if (auto window = windowOf(pid, id)) return give(out, AXUIElement(pid, *window));
    }
    if (attribute == kFocusedWindow && id == AXUIElement::applicationNode) {
        for (std::uint32_t number : m_windows.windows(pid)) {
            if (m_windows.window(number)->minimized) continue;
            for (const auto& [nodeID, candidate] : m_apps[pid].nodes)
                if (candidate.window == number) return give(out, AXUIElement(pid, nodeID));
        }
        return AXError::noValue;
    }
    return AXError::attributeUnsupported;
}

AXError SimAccessibility::readOwn(std::uint64_t id, const QString& attribute, AXAnyValue& out)
{
    if (!MainQueue::isCurrent()) return AXError::cannotComplete;
    const int own = ownPID();
    if (id == AXUIElement::applicationNode) {
        if (attribute == kWindows) {
            AXAnyValue::Array list;
            for (std::uint32_t number : m_windows.ownWindowNumbers()) list.push_back(AXUIElement(own, ownWindowBit | number));
            return give(out, list);
        }
        QWindow* focus = QGuiApplication::focusWindow();
        auto number = focus ? m_windows.windowNumber(*focus) : std::nullopt;
        if (!number) return AXError::noValue;
        return give(out, AXUIElement(own, ownWindowBit | std::uint64_t(*number)));
    }
    QWindow* window = m_windows.ownWindow(std::uint32_t(id & ~ownWindowBit));
    if (!window) return AXError::invalidUIElement;
    const Point origin = m_displays.qtOrigin();
    const QRect frame = window->frameGeometry();
    if (attribute == kRole) return give(out, kWindowRole);
    if (attribute == kSubrole) return give(out, QStringLiteral("AXStandardWindow"));
    if (attribute == kTitle) return give(out, window->title());
    if (attribute == kPosition) return give(out, AXValue::point({frame.x() - origin.x, frame.y() - origin.y}));
    if (attribute == kSize) return give(out, AXValue::size({double(frame.width()), double(frame.height())}));
    if (attribute == kMinimized) return give(out, bool(window->windowStates() & Qt::WindowMinimized));
    if (attribute == kFullScreen) return give(out, bool(window->windowStates() & Qt::WindowFullScreen));
    if (attribute == kParent) return give(out, AXUIElement(own, AXUIElement::applicationNode));
    return AXError::attributeUnsupported;
}

AXError SimAccessibility::write(int pid, std::uint64_t id, const QString& attribute, const AXAnyValue& value)
{
    if (pid == ownPID() && (id & ownWindowBit)) return writeOwn(id, attribute, value);
    if (pid == ownPID() && id == AXUIElement::applicationNode && attribute == kFrontmost) {
        if (m_ownFrontmostRefusal) return *m_ownFrontmostRefusal;
        const auto front = value.boolean();
        if (!front) return AXError::illegalArgument;
        if (*front) m_desktop.activate(pid);
        return AXError::success;
    }
    Node* n = node(pid, id);
    if (!n) return AXError::invalidUIElement;
    bool canSet = false;
    settable(pid, id, attribute, canSet);
    if (!canSet) return AXError::attributeUnsupported;
    if (n->refused.count(attribute)) return AXError::cannotComplete;

    if (n->window && (attribute == kPosition || attribute == kSize)) {
        Point p;
        Size s;
        std::optional<Point> origin;
        std::optional<Size> size;
        const AXValue* box = value.value();
        if (attribute == kPosition && box && box->get(p))
            origin = p;
        else if (attribute == kSize && box && box->get(s))
            size = s;
        else
            return AXError::illegalArgument;
        const AXAnyValue* enhanced = nullptr;
        if (Node* root = node(pid, AXUIElement::applicationNode))
            if (auto it = root->attributes.find(kEnhanced); it != root->attributes.end()) enhanced = &it->second;
        if (enhanced && enhanced->boolean() && *enhanced->boolean()) {
            // An animated move: the window gets there later.
            m_scheduler.schedule(animationTime, m_lifetime.guard([this, pid, id, origin, size] {
                std::lock_guard guard(m_mutex);
                moveWindow(pid, id, origin, size);
            }));
        } else {
            moveWindow(pid, id, origin, size);
        }
        return AXError::success;
    }
    if (n->window && attribute == kMinimized) {
        if (!value.boolean()) return AXError::illegalArgument;
        m_windows.setMinimized(*n->window, *value.boolean());
        return AXError::success;
    }
    n->attributes[attribute] = value;
    return AXError::success;
}

AXError SimAccessibility::writeOwn(std::uint64_t id, const QString& attribute, const AXAnyValue& value)
{
    if (!MainQueue::isCurrent()) return AXError::cannotComplete;
    QWindow* window = m_windows.ownWindow(std::uint32_t(id & ~ownWindowBit));
    if (!window) return AXError::invalidUIElement;
    const Point origin = m_displays.qtOrigin();
    Point p;
    Size s;
    const AXValue* box = value.value();
    if (attribute == kPosition && box && box->get(p)) {
        window->setFramePosition(QPoint(qRound(p.x + origin.x), qRound(p.y + origin.y)));
        return AXError::success;
    }
    if (attribute == kSize && box && box->get(s)) {
        const QMargins m = window->frameMargins();
        window->resize(qRound(s.width) - m.left() - m.right(), qRound(s.height) - m.top() - m.bottom());
        return AXError::success;
    }
    if (attribute == kMinimized && value.boolean()) {
        if (*value.boolean())
            window->showMinimized();
        else
            window->showNormal();
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

AXUIElement SimAccessibility::systemWide() { return AXUIElement(0, AXUIElement::systemWideNode); }

AXUIElement SimAccessibility::application(int pid) { return AXUIElement(pid, AXUIElement::applicationNode); }

AXError SimAccessibility::copyAttributeValue(const AXUIElement& element, const QString& attribute, AXAnyValue& value)
{
    value = {};
    if (denied()) return AXError::apiDisabled;
    if (!element) return AXError::illegalArgument;
    if (element.isSystemWide()) {
        const auto front = m_desktop.frontApplication();
        if (!front) return AXError::noValue;
        if (attribute != kFocusedApplication && attribute != kFocusedElement) return AXError::attributeUnsupported;
        if (AXError e = reach(element, front->pid); e != AXError::success) return e;
        std::lock_guard guard(m_mutex);
        record(front->pid, Request::Kind::read, element, attribute);
        if (attribute == kFocusedApplication) return give(value, application(front->pid));
        const AXError e = read(front->pid, AXUIElement::applicationNode, attribute, value);
        return e == AXError::attributeUnsupported ? AXError::noValue : e;
    }
    const int pid = element.processID();
    if (AXError e = reach(element, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::read, element, attribute);
    return read(pid, element.node(), attribute, value);
}

AXError SimAccessibility::copyParameterizedAttributeValue(const AXUIElement& element, const QString& attribute,
                                                          const AXAnyValue& parameter, AXAnyValue& value)
{
    value = {};
    if (denied()) return AXError::apiDisabled;
    if (!element || element.isSystemWide()) return AXError::illegalArgument;
    const int pid = element.processID();
    if (AXError e = reach(element, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::read, element, attribute, parameter);
    Node* n = node(pid, element.node());
    if (!n) return AXError::invalidUIElement;
    auto text = n->attributes.find(kValue);
    TextRange range;
    if (text == n->attributes.end() || !text->second.string()) return AXError::attributeUnsupported;
    if (!parameter.value() || !parameter.value()->get(range)) return AXError::illegalArgument;
    const QString& s = *text->second.string();
    if (range.location < 0 || range.length < 0 || range.location + range.length > s.size()) return AXError::illegalArgument;
    if (attribute == QLatin1String("AXStringForRange")) return give(value, s.mid(range.location, range.length));
    if (attribute == QLatin1String("AXBoundsForRange")) {
        // A fixed advance of 8 points a character after a 4-point inset. A text area sets its
        // text in lines 16 points high; the bounds are those of the range's first line.
        const auto frame = frameOf(pid, element.node());
        if (!frame) return AXError::noValue;
        auto role = n->attributes.find(kRole);
        if (role != n->attributes.end() && role->second == AXAnyValue(QStringLiteral("AXTextArea"))) {
            const qsizetype lineStart = range.location == 0 ? 0 : s.lastIndexOf(QLatin1Char('\n'), range.location - 1) + 1;
            const double line = double(s.left(lineStart).count(QLatin1Char('\n')));
            const qsizetype lineEnd = s.indexOf(QLatin1Char('\n'), range.location);
            const long end = std::min<long>(range.location + range.length, lineEnd < 0 ? long(s.size()) : long(lineEnd));
            const Rect bounds(frame->minX() + 4 + 8.0 * double(range.location - lineStart), frame->minY() + 2 + 16 * line,
                              8.0 * double(end - range.location), 16);
            return give(value, AXValue::rect(bounds));
        }
        const Rect bounds(frame->minX() + 4 + 8.0 * range.location, frame->minY() + 2, 8.0 * range.length,
                          std::max(0.0, frame->height() - 4));
        return give(value, AXValue::rect(bounds));
    }
    return AXError::attributeUnsupported;
}

void SimAccessibility::refuseOwnFrontmost(std::optional<AXError> error)
{
    std::lock_guard guard(m_mutex);
    m_ownFrontmostRefusal = error;
}

AXError SimAccessibility::setAttributeValue(const AXUIElement& element, const QString& attribute, const AXAnyValue& value)
{
    if (denied()) return AXError::apiDisabled;
    if (!element || element.isSystemWide()) return AXError::illegalArgument;
    const int pid = element.processID();
    if (AXError e = reach(element, pid); e != AXError::success) return e;
    AXError result;
    {
        std::lock_guard guard(m_mutex);
        record(pid, Request::Kind::write, element, attribute, value);
        result = write(pid, element.node(), attribute, value);
    }
    if (result == AXError::success) m_writeObservers.notify(AXUIElement(pid, element.node()), attribute);
    return result;
}

AXError SimAccessibility::isAttributeSettable(const AXUIElement& element, const QString& attribute, bool& settableOut)
{
    settableOut = false;
    if (denied()) return AXError::apiDisabled;
    if (!element || element.isSystemWide()) return AXError::illegalArgument;
    const int pid = element.processID();
    if (AXError e = reach(element, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::settable, element, attribute);
    if (pid == ownPID() && (element.node() & ownWindowBit)) {
        settableOut = attribute == kPosition || attribute == kSize || attribute == kMinimized;
        return AXError::success;
    }
    Node* n = node(pid, element.node());
    if (!n) return AXError::invalidUIElement;
    if (n->removed.count(attribute)) return AXError::attributeUnsupported;
    settable(pid, element.node(), attribute, settableOut);
    return AXError::success;
}

AXError SimAccessibility::performAction(const AXUIElement& element, const QString& action)
{
    if (denied()) return AXError::apiDisabled;
    if (!element || element.isSystemWide()) return AXError::illegalArgument;
    const int pid = element.processID();
    if (AXError e = reach(element, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::action, element, action);
    Node* n = node(pid, element.node());
    if (!n) return AXError::invalidUIElement;
    auto subrole = n->attributes.find(kSubrole);
    const bool isClose = subrole != n->attributes.end() && subrole->second == AXAnyValue(QStringLiteral("AXCloseButton"));
    if (action == QLatin1String("AXPress") && isClose) {
        if (auto window = windowOf(pid, element.node())) erase(pid, *window);
        return AXError::success;
    }
    if (action == QLatin1String("AXRaise") && n->window) {
        m_windows.orderFront(*n->window);
        return AXError::success;
    }
    if (action == QLatin1String("AXPress")) return AXError::success;
    return AXError::failure;
}

AXError SimAccessibility::elementAtPosition(const AXUIElement& root, float x, float y, AXUIElement& element)
{
    element = {};
    if (denied()) return AXError::apiDisabled;
    if (!root) return AXError::illegalArgument;
    const Point p{double(x), double(y)};
    std::optional<WindowServer::WindowInfo> hit;
    if (root.isSystemWide()) {
        hit = m_windows.windowAt(p);
    } else {
        for (const auto& w : m_windows.onScreenWindows())
            if (w.ownerPID == root.processID() && w.bounds.contains(p)) {
                hit = w;
                break;
            }
    }
    if (!hit) return AXError::noValue;
    const int pid = hit->ownerPID;
    if (AXError e = reach(root, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::hitTest, root, QString(), AXValue::point(p));
    if (pid == ownPID()) {
        element = AXUIElement(pid, ownWindowBit | hit->number);
        return AXError::success;
    }
    App* a = app(pid);
    if (!a) return AXError::invalidUIElement;
    for (const auto& [id, n] : a->nodes) {
        if (n.window != hit->number) continue;
        element = AXUIElement(pid, deepestAt(pid, id, p));
        return AXError::success;
    }
    // A window without a window element (the Dock's): the application's own elements there, other
    // than its windows.
    if (const Node* root = node(pid, AXUIElement::applicationNode)) {
        for (auto it = root->children.rbegin(); it != root->children.rend(); ++it) {
            const Node* child = node(pid, *it);
            if (!child || child->window) continue;
            const auto frame = frameOf(pid, *it);
            if (!frame || !frame->contains(p)) continue;
            element = AXUIElement(pid, deepestAt(pid, *it, p));
            return AXError::success;
        }
    }
    return AXError::noValue;
}

AXError SimAccessibility::pid(const AXUIElement& element, int& pid)
{
    pid = 0;
    if (!element) return AXError::illegalArgument;
    pid = element.processID();
    return AXError::success;
}

AXError SimAccessibility::windowNumber(const AXUIElement& element, std::uint32_t& number)
{
    number = 0;
    if (denied()) return AXError::apiDisabled;
    if (!element || element.isSystemWide()) return AXError::illegalArgument;
    std::lock_guard guard(m_mutex);
    const int pid = element.processID();
    if (pid == ownPID() && (element.node() & ownWindowBit)) {
        number = std::uint32_t(element.node() & ~ownWindowBit);
        return AXError::success;
    }
    if (!node(pid, element.node())) return AXError::invalidUIElement;
    if (app(pid)->windowNumberFails) return AXError::failure;
    auto window = windowOf(pid, element.node());
    if (!window) return AXError::failure;
    number = *node(pid, *window)->window;
    return AXError::success;
}
