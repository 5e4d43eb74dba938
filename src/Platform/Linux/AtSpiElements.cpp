#include "Platform/Linux/AtSpiElements.h"

#include "Platform/Linux/AtSpiRoles.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace atspielements {

const QString kRole = QStringLiteral("AXRole");
const QString kSubrole = QStringLiteral("AXSubrole");
const QString kTitle = QStringLiteral("AXTitle");
const QString kDescription = QStringLiteral("AXDescription");
const QString kValue = QStringLiteral("AXValue");
const QString kEnabled = QStringLiteral("AXEnabled");
const QString kFocused = QStringLiteral("AXFocused");
const QString kSelected = QStringLiteral("AXSelected");
const QString kPosition = QStringLiteral("AXPosition");
const QString kSize = QStringLiteral("AXSize");
const QString kFrame = QStringLiteral("AXFrame");
const QString kParent = QStringLiteral("AXParent");
const QString kChildren = QStringLiteral("AXChildren");
const QString kWindow = QStringLiteral("AXWindow");
const QString kTopLevel = QStringLiteral("AXTopLevelUIElement");
const QString kSelectedText = QStringLiteral("AXSelectedText");
const QString kSelectedTextRange = QStringLiteral("AXSelectedTextRange");
const QString kCharacterCount = QStringLiteral("AXNumberOfCharacters");
const QString kInsertionLine = QStringLiteral("AXInsertionPointLineNumber");
const QString kVisibleRange = QStringLiteral("AXVisibleCharacterRange");
const QString kBoundsForRange = QStringLiteral("AXBoundsForRange");
const QString kStringForRange = QStringLiteral("AXStringForRange");
const QString kTextInterface = QStringLiteral("org.a11y.atspi.Text");
const QString kEditableInterface = QStringLiteral("org.a11y.atspi.EditableText");
const QString kValueInterface = QStringLiteral("org.a11y.atspi.Value");

AXError axErrorOf(AtSpiStatus status)
{
    switch (status) {
    case AtSpiStatus::ok: return AXError::success;
    case AtSpiStatus::gone: return AXError::invalidUIElement;
    case AtSpiStatus::unsupported: return AXError::attributeUnsupported;
    case AtSpiStatus::timedOut: return AXError::cannotComplete;
    case AtSpiStatus::failed: return AXError::failure;
    }
    return AXError::failure;
}

// A read whose answer has the wrong shape gives no value, as an attribute without one does.
AXError readErrorOf(AtSpiStatus status) { return status == AtSpiStatus::failed ? AXError::noValue : axErrorOf(status); }

AXError give(AXAnyValue& out, AXAnyValue value)
{
    out = std::move(value);
    return AXError::success;
}

std::string keyOf(const AtSpiRef& ref) { return (ref.bus + QLatin1Char('\n') + ref.path).toStdString(); }

// The action names that stand for each accessibility action, in the order they are looked for.
QStringList actionNamesFor(const QString& action)
{
    if (action == QLatin1String("AXPress"))
        return {QStringLiteral("press"), QStringLiteral("click"),  QStringLiteral("activate"),
                QStringLiteral("jump"),  QStringLiteral("toggle"), QStringLiteral("open")};
    if (action == QLatin1String("AXShowMenu"))
        return {QStringLiteral("showmenu"), QStringLiteral("show menu"), QStringLiteral("menu"), QStringLiteral("popup")};
    if (action == QLatin1String("AXIncrement")) return {QStringLiteral("increase"), QStringLiteral("increment")};
    if (action == QLatin1String("AXDecrement")) return {QStringLiteral("decrease"), QStringLiteral("decrement")};
    if (action == QLatin1String("AXConfirm")) return {QStringLiteral("activate"), QStringLiteral("confirm")};
    if (action == QLatin1String("AXCancel")) return {QStringLiteral("cancel")};
    return {};
}

// Whether an object's extents start at the screen's origin.
bool atOrigin(const Rect& extents) { return extents.origin.x == 0 && extents.origin.y == 0; }

// How well an object's extents cover a window's bounds: the area they share against the area the
// two cover together. Extents at the screen's origin may be a toolkit's that does not know where
// the window is: their fit at the window's place counts too, a little less than a fit where they
// are told (so that a window that is at the origin wins over one of the same size elsewhere).
double coverFit(const Rect& extents, const Rect& bounds)
{
    const auto fit = [&](const Rect& e) {
        const Rect shared = e.intersection(bounds);
        const double area = shared.isNull() ? 0 : std::max(0.0, shared.width()) * std::max(0.0, shared.height());
        const double together = e.width() * e.height() + bounds.width() * bounds.height() - area;
        return together > 0 ? area / together : 0.0;
    };
    const double told = fit(extents);
    if (!atOrigin(extents) || atOrigin(bounds)) return told;
    return std::max(told, 0.99 * fit(Rect(bounds.origin, extents.size)));
}

}  // namespace atspielements

AtSpiElements::AtSpiElements(std::shared_ptr<AtSpiClient> client, std::function<Point()> origin,
                             std::function<std::vector<Window>(int pid)> windowsOf)
    : m_client(std::move(client)), m_origin(std::move(origin)), m_windowsOf(std::move(windowsOf))
{
}

AtSpiElements::Deadline AtSpiElements::deadlineAfter(double timeout)
{
    return AtSpiClient::deadlineAfter(timeout > 0 ? timeout : defaultTimeout);
}

AtSpiElements::Deadline AtSpiElements::deadlineOf(const AXUIElement& element)
{
    return deadlineAfter(element.messagingTimeout());
}

std::optional<AtSpiRef> AtSpiElements::refOf(const AXUIElement& element)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_refs.find(element.node() & ~nodeBit);
    if (it == m_refs.end()) return std::nullopt;
    return it->second;
}

AXUIElement AtSpiElements::elementOf(const AtSpiRef& ref, int pid)
{
    std::lock_guard lock(m_mutex);
    const std::string key = atspielements::keyOf(ref);
    if (const auto it = m_numbers.find(key); it != m_numbers.end()) return AXUIElement(pid, nodeBit | it->second);
    if (m_refs.size() >= nodeLimit) {
        // Numbers are never given twice: old handles stop answering rather than name another object.
        m_refs.clear();
        m_numbers.clear();
        m_roles.clear();
    }
    const std::uint64_t number = m_next++;
    m_refs.emplace(number, ref);
    m_numbers.emplace(key, number);
    return AXUIElement(pid, nodeBit | number);
}

AXUIElement AtSpiElements::elementOrWindow(const AtSpiRef& ref, int pid, Deadline deadline)
{
    if (ref.isApplicationRoot()) return AXUIElement(pid, AXUIElement::applicationNode);
    AtSpiRef parent;
    if (m_client->parent(ref, deadline, parent) == AtSpiStatus::ok && (parent.isNull() || parent.isApplicationRoot()))
        if (const auto window = windowOfTopLevel(ref, pid, deadline)) return AXUIElement(pid, *window);
    return elementOf(ref, pid);
}

std::optional<AtSpiRef> AtSpiElements::topLevelOf(int pid, std::uint32_t window, Deadline end, AtSpiStatus& status,
                                                  double callTimeout)
{
    const auto deadline = [&] { return callTimeout > 0 ? std::min(AtSpiClient::deadlineAfter(callTimeout), end) : end; };
    status = AtSpiStatus::ok;
    std::optional<Rect> bounds;
    if (m_windowsOf)
        for (const auto& w : m_windowsOf(pid))
            if (w.number == window) bounds = w.bounds;
    if (!bounds) return std::nullopt;
    // The top-level object whose extents cover the window's bounds best: the largest overlap
    // against the area the two cover together, so that an alert over a larger window of the same
    // application (which overlaps the alert's bounds just as much) is the alert. An object told at
    // the screen's origin may be one of a toolkit that does not know where its windows are (GTK 4
    // on X11 tells every one there): it is compared by its size too.
    std::optional<AtSpiRef> best;
    double bestScore = 0;
    for (const AtSpiRef& app : m_client->applicationsOf(pid, deadline())) {
        std::vector<AtSpiRef> tops;
        status = m_client->children(app, deadline(), tops);
        if (status == AtSpiStatus::timedOut) return std::nullopt;
        for (const AtSpiRef& top : tops) {
            Rect extents;
            status = m_client->extents(top, deadline(), extents);
            if (status == AtSpiStatus::timedOut) return std::nullopt;
            if (status != AtSpiStatus::ok) continue;
            const double score = atspielements::coverFit(extents, *bounds);
            if (score > bestScore) {
                bestScore = score;
                best = top;
            }
        }
    }
    status = AtSpiStatus::ok;
    return best;
}

std::optional<std::uint32_t> AtSpiElements::windowOfTopLevel(const AtSpiRef& top, int pid, Deadline deadline)
{
    Rect extents;
    if (!m_windowsOf || m_client->extents(top, deadline, extents) != AtSpiStatus::ok) return std::nullopt;
    const Point centre{extents.midX(), extents.midY()};
    // Of the windows under the object's centre, the one that covers the same place best (a dialog
    // larger than the window it belongs to lies over it, centred): the most shared area for the
    // area the two cover together.
    // An object told at the screen's origin (GTK 4 on X11) is compared by its size too.
    std::optional<std::uint32_t> found;
    double best = -1;
    for (const auto& w : m_windowsOf(pid)) {
        if (!w.bounds.contains(centre) && !atspielements::atOrigin(extents)) continue;
        const double fit = atspielements::coverFit(extents, w.bounds);
        if (fit > best && (fit > 0 || w.bounds.contains(centre))) {
            found = w.number;
            best = fit;
        }
    }
    return found;
}

std::optional<AtSpiRef> AtSpiElements::topLevelAbove(const AtSpiRef& ref, Deadline deadline, AtSpiStatus& status)
{
    AtSpiRef current = ref;
    for (int depth = 0; depth < depthLimit; ++depth) {
        AtSpiRef parent;
        status = m_client->parent(current, deadline, parent);
        if (status != AtSpiStatus::ok) return std::nullopt;
        if (parent.isNull() || parent.isApplicationRoot()) return current;
        if (parent.bus != ref.bus) return std::nullopt;  // an object of another application
        current = parent;
    }
    status = AtSpiStatus::failed;
    return std::nullopt;
}

AtSpiStatus AtSpiElements::roleOf(const AXUIElement& element, const AtSpiRef& ref, Deadline deadline, std::uint32_t& role)
{
    // An object keeps its role for its life: asked once.
    const std::uint64_t number = element.node() & ~nodeBit;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_roles.find(number); it != m_roles.end()) {
            role = it->second;
            return AtSpiStatus::ok;
        }
    }
    const AtSpiStatus status = m_client->role(ref, deadline, role);
    if (status != AtSpiStatus::ok) return status;
    std::lock_guard lock(m_mutex);
    if (m_refs.count(number)) m_roles[number] = role;
    return status;
}

AtSpiStatus AtSpiElements::wholeText(const AtSpiRef& ref, Deadline deadline, QString& text)
{
    int count = 0;
    const AtSpiStatus status = m_client->characterCount(ref, deadline, count);
    if (status != AtSpiStatus::ok) return status;
    return m_client->text(ref, 0, std::min(count, AtSpiClient::textLimit), deadline, text);
}

AtSpiStatus AtSpiElements::toUtf16(const AtSpiRef& ref, int offset, Deadline deadline, long& out)
{
    if (m_client->countsUtf16(ref.bus, deadline) || offset == 0) {
        out = offset;
        return AtSpiStatus::ok;
    }
    QString before;
    const AtSpiStatus status = m_client->text(ref, 0, offset, deadline, before);
    out = long(before.size());
    return status;
}

AtSpiStatus AtSpiElements::fromUtf16(const AtSpiRef& ref, long offset, Deadline deadline, int& out)
{
    if (offset < 0 || offset > std::numeric_limits<int>::max()) return AtSpiStatus::failed;
    if (m_client->countsUtf16(ref.bus, deadline) || offset == 0) {
        out = int(offset);
        return AtSpiStatus::ok;
    }
    QString text;
    const AtSpiStatus status = wholeText(ref, deadline, text);
    if (status != AtSpiStatus::ok) return status;
    const QString head = text.left(qsizetype(offset));
    out = int(head.toUcs4().size());
    if (offset > text.size()) out += int(offset - text.size());
    return AtSpiStatus::ok;
}

AtSpiStatus AtSpiElements::selectedRange(const AtSpiRef& ref, Deadline deadline, int& start, int& end)
{
    std::optional<std::pair<int, int>> selection;
    AtSpiStatus status = m_client->selection(ref, deadline, selection);
    if (status != AtSpiStatus::ok) return status;
    if (selection) {
        start = selection->first;
        end = selection->second;
        return AtSpiStatus::ok;
    }
    status = m_client->caretOffset(ref, deadline, start);
    end = start;
    return status;
}

AXError AtSpiElements::read(const AXUIElement& element, const QString& attribute, AXAnyValue& value)
{
    value = {};
    const auto ref = refOf(element);
    if (!ref) return AXError::invalidUIElement;
    const Deadline deadline = deadlineOf(element);
    const int pid = element.processID();
    AtSpiStatus status = AtSpiStatus::ok;

    if (attribute == atspielements::kRole || attribute == atspielements::kSubrole) {
        std::uint32_t role = 0;
        std::uint64_t states = 0;
        if ((status = roleOf(element, *ref, deadline, role)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        if (atSpiRoleDependsOnStates(role) && (status = m_client->states(*ref, deadline, states)) != AtSpiStatus::ok)
            return atspielements::readErrorOf(status);
        const AtSpiAXRole mapped = atSpiAXRole(role, states);
        if (attribute == atspielements::kRole) return atspielements::give(value, mapped.role);
        if (mapped.subrole.isEmpty()) return AXError::noValue;
        return atspielements::give(value, mapped.subrole);
    }
    if (attribute == atspielements::kTitle || attribute == atspielements::kDescription) {
        QString text;
        status = attribute == atspielements::kTitle ? m_client->name(*ref, deadline, text)
                                                    : m_client->description(*ref, deadline, text);
        if (status != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        return atspielements::give(value, text);
    }
    if (attribute == atspielements::kEnabled || attribute == atspielements::kFocused || attribute == atspielements::kSelected) {
        std::uint64_t states = 0;
        if ((status = m_client->states(*ref, deadline, states)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        const int state = attribute == atspielements::kEnabled   ? AtSpiState::sensitive
                          : attribute == atspielements::kFocused ? AtSpiState::focused
                                                                 : AtSpiState::selected;
        return atspielements::give(value, AtSpiState::has(states, state));
    }
    if (attribute == atspielements::kPosition || attribute == atspielements::kSize || attribute == atspielements::kFrame) {
        Rect extents;
        if ((status = m_client->extents(*ref, deadline, extents)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        const Point o = origin();
        const Rect frame(extents.minX() - o.x, extents.minY() - o.y, extents.width(), extents.height());
        if (attribute == atspielements::kPosition) return atspielements::give(value, AXValue::point(frame.origin));
        if (attribute == atspielements::kSize) return atspielements::give(value, AXValue::size(frame.size));
        return atspielements::give(value, AXValue::rect(frame));
    }
    if (attribute == atspielements::kParent) {
        AtSpiRef parent;
        if ((status = m_client->parent(*ref, deadline, parent)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        if (parent.isNull() || parent.isApplicationRoot())
            return atspielements::give(value, AXUIElement(pid, AXUIElement::applicationNode));
        if (parent.bus != ref->bus) return AXError::noValue;
        return atspielements::give(value, elementOrWindow(parent, pid, deadline));
    }
    if (attribute == atspielements::kChildren) {
        std::vector<AtSpiRef> children;
        if ((status = m_client->children(*ref, deadline, children)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        AXAnyValue::Array list;
        for (const AtSpiRef& child : children)
            if (child.bus == ref->bus) list.push_back(elementOf(child, pid));
        return atspielements::give(value, std::move(list));
    }
    if (attribute == atspielements::kWindow || attribute == atspielements::kTopLevel) {
        const auto top = topLevelAbove(*ref, deadline, status);
        if (!top) return atspielements::readErrorOf(status);
        return atspielements::give(value, elementOrWindow(*top, pid, deadline));
    }
    if (attribute == atspielements::kValue) {
        QStringList interfaces;
        if ((status = m_client->interfaces(*ref, deadline, interfaces)) != AtSpiStatus::ok)
            return atspielements::readErrorOf(status);
        if (interfaces.contains(atspielements::kTextInterface)) {
            QString text;
            if ((status = wholeText(*ref, deadline, text)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
            return atspielements::give(value, text);
        }
        if (interfaces.contains(atspielements::kValueInterface)) {
            QVariant current;
            status = m_client->property(*ref, atspielements::kValueInterface, QStringLiteral("CurrentValue"), deadline, current);
            if (status != AtSpiStatus::ok) return atspielements::readErrorOf(status);
            bool ok = false;
            const double number = current.toDouble(&ok);
            if (!ok || !std::isfinite(number)) return AXError::noValue;
            return atspielements::give(value, number);
        }
        return AXError::attributeUnsupported;
    }
    if (attribute == atspielements::kSelectedText) {
        int start = 0, end = 0;
        if ((status = selectedRange(*ref, deadline, start, end)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        QString text;
        if (end > start && (status = m_client->text(*ref, start, end, deadline, text)) != AtSpiStatus::ok)
            return atspielements::readErrorOf(status);
        return atspielements::give(value, text);
    }
    if (attribute == atspielements::kSelectedTextRange) {
        int start = 0, end = 0;
        if ((status = selectedRange(*ref, deadline, start, end)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        long from = 0, to = 0;
        if ((status = toUtf16(*ref, start, deadline, from)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        if ((status = toUtf16(*ref, end, deadline, to)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        return atspielements::give(value, AXValue::range({from, to - from}));
    }
    if (attribute == atspielements::kCharacterCount || attribute == atspielements::kVisibleRange) {
        int count = 0;
        if ((status = m_client->characterCount(*ref, deadline, count)) != AtSpiStatus::ok)
            return atspielements::readErrorOf(status);
        long units = count;
        if ((status = toUtf16(*ref, count, deadline, units)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        if (attribute == atspielements::kCharacterCount) return atspielements::give(value, double(units));
        return atspielements::give(value, AXValue::range({0, units}));
    }
    if (attribute == atspielements::kInsertionLine) {
        int caret = 0;
        if ((status = m_client->caretOffset(*ref, deadline, caret)) != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        QString before;
        if ((status = m_client->text(*ref, 0, caret, deadline, before)) != AtSpiStatus::ok)
            return atspielements::readErrorOf(status);
        return atspielements::give(value, double(before.count(QLatin1Char('\n'))));
    }
    // An object that has gone answers so, whatever was asked.
    std::uint32_t role = 0;
    status = m_client->role(*ref, deadline, role);
    return status == AtSpiStatus::ok ? AXError::attributeUnsupported : atspielements::readErrorOf(status);
}

AXError AtSpiElements::readParameterized(const AXUIElement& element, const QString& attribute, const AXAnyValue& parameter,
                                         AXAnyValue& value)
{
    value = {};
    const auto ref = refOf(element);
    if (!ref) return AXError::invalidUIElement;
    if (attribute != atspielements::kBoundsForRange && attribute != atspielements::kStringForRange)
        return AXError::attributeUnsupported;
    TextRange range;
    if (!parameter.value() || !parameter.value()->get(range)) return AXError::illegalArgument;
    if (range.location < 0 || range.length < 0 || range.location > std::numeric_limits<int>::max() - range.length)
        return AXError::illegalArgument;
    const Deadline deadline = deadlineOf(element);
    int start = 0, end = 0;
    AtSpiStatus status = fromUtf16(*ref, range.location, deadline, start);
    if (status == AtSpiStatus::ok) status = fromUtf16(*ref, range.location + range.length, deadline, end);
    if (status != AtSpiStatus::ok) return atspielements::readErrorOf(status);
    if (attribute == atspielements::kStringForRange) {
        QString text;
        if ((status = m_client->text(*ref, start, end, deadline, text)) != AtSpiStatus::ok)
            return atspielements::readErrorOf(status);
        return atspielements::give(value, text);
    }
    Rect bounds;
    if (end == start) {
        // An empty range is the place between two characters: the left edge of the one after it,
        // or after the last character the right edge of the one before it.
        status = m_client->characterExtents(*ref, start, deadline, bounds);
        if (status == AtSpiStatus::timedOut || status == AtSpiStatus::gone) return atspielements::readErrorOf(status);
        if (status != AtSpiStatus::ok || !(bounds.height() > 0)) {
            if (start == 0) return AXError::noValue;
            status = m_client->characterExtents(*ref, start - 1, deadline, bounds);
            if (status != AtSpiStatus::ok) return atspielements::readErrorOf(status);
            bounds.origin.x = bounds.maxX();
        }
        bounds.size.width = 0;
    } else {
        status = m_client->rangeExtents(*ref, start, end, deadline, bounds);
        if (status != AtSpiStatus::ok) return atspielements::readErrorOf(status);
        if (!(bounds.width() > 0)) return AXError::noValue;
    }
    if (!(bounds.height() > 0)) return AXError::noValue;
    const Point o = origin();
    return atspielements::give(value,
                               AXValue::rect(Rect(bounds.minX() - o.x, bounds.minY() - o.y, bounds.width(), bounds.height())));
}

AXError AtSpiElements::write(const AXUIElement& element, const QString& attribute, const AXAnyValue& value)
{
    const auto ref = refOf(element);
    if (!ref) return AXError::invalidUIElement;
    const Deadline deadline = deadlineOf(element);
    if (attribute == atspielements::kValue) {
        if (const QString* text = value.string())
            return atspielements::axErrorOf(m_client->setTextContents(*ref, *text, deadline));
        if (const double* number = value.number()) {
            if (!std::isfinite(*number)) return AXError::illegalArgument;
            return atspielements::axErrorOf(
                m_client->setProperty(*ref, atspielements::kValueInterface, QStringLiteral("CurrentValue"), *number, deadline));
        }
        return AXError::illegalArgument;
    }
    if (attribute == atspielements::kSelectedTextRange) {
        TextRange range;
        if (!value.value() || !value.value()->get(range) || range.location < 0 || range.length < 0
            || range.location > std::numeric_limits<int>::max() - range.length)
            return AXError::illegalArgument;
        int start = 0, end = 0;
        AtSpiStatus status = fromUtf16(*ref, range.location, deadline, start);
        if (status == AtSpiStatus::ok) status = fromUtf16(*ref, range.location + range.length, deadline, end);
        if (status != AtSpiStatus::ok) return atspielements::axErrorOf(status);
        if (end == start) return atspielements::axErrorOf(m_client->setCaretOffset(*ref, start, deadline));
        return atspielements::axErrorOf(m_client->setSelection(*ref, start, end, deadline));
    }
    if (attribute == atspielements::kFocused) {
        const bool* on = value.boolean();
        if (!on) return AXError::illegalArgument;
        if (!*on) return AXError::success;
        return atspielements::axErrorOf(m_client->grabFocus(*ref, deadline));
    }
    return AXError::attributeUnsupported;
}

AXError AtSpiElements::settable(const AXUIElement& element, const QString& attribute, bool& settable)
{
    settable = false;
    const auto ref = refOf(element);
    if (!ref) return AXError::invalidUIElement;
    const Deadline deadline = deadlineOf(element);
    std::uint64_t states = 0;
    AtSpiStatus status = m_client->states(*ref, deadline, states);
    if (status != AtSpiStatus::ok) return atspielements::axErrorOf(status);
    if (attribute == atspielements::kFocused) {
        settable = AtSpiState::has(states, AtSpiState::focusable);
        return AXError::success;
    }
    if (attribute != atspielements::kValue && attribute != atspielements::kSelectedTextRange) return AXError::success;
    QStringList interfaces;
    if ((status = m_client->interfaces(*ref, deadline, interfaces)) != AtSpiStatus::ok) return atspielements::axErrorOf(status);
    if (attribute == atspielements::kSelectedTextRange)
        settable = interfaces.contains(atspielements::kTextInterface);
    else
        settable = (interfaces.contains(atspielements::kEditableInterface) && AtSpiState::has(states, AtSpiState::editable))
                   || interfaces.contains(atspielements::kValueInterface);
    return AXError::success;
}

AXError AtSpiElements::perform(const AXUIElement& element, const QString& action)
{
    const auto ref = refOf(element);
    if (!ref) return AXError::invalidUIElement;
    const Deadline deadline = deadlineOf(element);
    QStringList names;
    const AtSpiStatus status = m_client->actionNames(*ref, deadline, names);
    if (status == AtSpiStatus::unsupported) return AXError::failure;
    if (status != AtSpiStatus::ok) return atspielements::axErrorOf(status);
    for (const QString& wanted : atspielements::actionNamesFor(action))
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(wanted, Qt::CaseInsensitive) == 0)
                return atspielements::axErrorOf(m_client->doAction(*ref, i, deadline));
    return AXError::failure;
}

AXError AtSpiElements::windowNumber(const AXUIElement& element, std::uint32_t& number)
{
    number = 0;
    const auto ref = refOf(element);
    if (!ref) return AXError::invalidUIElement;
    const Deadline deadline = deadlineOf(element);
    AtSpiStatus status = AtSpiStatus::ok;
    const auto top = topLevelAbove(*ref, deadline, status);
    if (!top) return atspielements::axErrorOf(status);
    const auto window = windowOfTopLevel(*top, element.processID(), deadline);
    if (!window) return AXError::failure;
    number = *window;
    return AXError::success;
}

AXError AtSpiElements::focusedElement(int pid, double timeout, AXUIElement& element)
{
    element = {};
    const Deadline deadline = deadlineAfter(timeout);
    // The object that last reported the focus, while it still has it.
    if (const auto tracked = m_client->lastFocused()) {
        const auto owner = m_client->processOf(tracked->bus, deadline);
        std::uint64_t states = 0;
        if (owner == pid) {
            const AtSpiStatus status = m_client->states(*tracked, deadline, states);
            if (status == AtSpiStatus::timedOut) return AXError::cannotComplete;
            if (status == AtSpiStatus::ok && AtSpiState::has(states, AtSpiState::focused)) {
                element = elementOf(*tracked, pid);
                return AXError::success;
            }
        }
    }
    const auto apps = m_client->applicationsOf(pid, deadline);
    if (apps.empty()) return std::chrono::steady_clock::now() >= deadline ? AXError::cannotComplete : AXError::noValue;
    // No object has the focus while the application's window is not the one with the keyboard (a
    // menu of this program may hold it): the object that had it last, while it is still shown,
    // is the application's focused element, as it is on a Mac.
    for (const AtSpiRef& app : apps) {
        const auto last = m_client->lastFocusedOf(app.bus);
        if (!last) continue;
        std::uint64_t states = 0;
        const AtSpiStatus status = m_client->states(*last, deadline, states);
        if (status == AtSpiStatus::timedOut) return AXError::cannotComplete;
        if (status == AtSpiStatus::ok && AtSpiState::has(states, AtSpiState::showing)) {
            element = elementOf(*last, pid);
            return AXError::success;
        }
    }
    // Otherwise a bounded search of the application's active windows for the focused object (its
    // focus was set before this program listened).
    std::deque<std::pair<AtSpiRef, int>> queue;
    for (const AtSpiRef& app : apps) {
        std::vector<AtSpiRef> tops;
        const AtSpiStatus status = m_client->children(app, deadline, tops);
        if (status == AtSpiStatus::timedOut) return AXError::cannotComplete;
        for (const AtSpiRef& top : tops) {
            std::uint64_t states = 0;
            const AtSpiStatus s = m_client->states(top, deadline, states);
            if (s == AtSpiStatus::timedOut) return AXError::cannotComplete;
            if (s == AtSpiStatus::ok && AtSpiState::has(states, AtSpiState::active)) queue.emplace_back(top, 0);
        }
    }
    int visited = 0;
    while (!queue.empty() && visited < searchLimit) {
        auto [ref, depth] = queue.front();
        queue.pop_front();
        ++visited;
        std::uint64_t states = 0;
        const AtSpiStatus status = m_client->states(ref, deadline, states);
        if (status == AtSpiStatus::timedOut) return AXError::cannotComplete;
        if (status != AtSpiStatus::ok) continue;
        if (AtSpiState::has(states, AtSpiState::focused)) {
            element = elementOf(ref, pid);
            return AXError::success;
        }
        if (depth + 1 >= depthLimit || !AtSpiState::has(states, AtSpiState::showing)
            || AtSpiState::has(states, AtSpiState::managesDescendants))
            continue;
        std::vector<AtSpiRef> children;
        if (m_client->children(ref, deadline, children) == AtSpiStatus::timedOut) return AXError::cannotComplete;
        for (auto& child : children)
            if (child.bus == ref.bus) queue.emplace_back(std::move(child), depth + 1);
    }
    return AXError::noValue;
}

AXError AtSpiElements::elementAt(int pid, std::uint32_t window, Point point, double timeout, AXUIElement& element)
{
    element = {};
    const Deadline deadline = deadlineAfter(timeout);
    AtSpiStatus status = AtSpiStatus::ok;
    const auto top = topLevelOf(pid, window, deadline, status);
    if (!top) return status == AtSpiStatus::timedOut ? AXError::cannotComplete : AXError::noValue;
    const Point o = origin();
    const int x = int(std::floor(point.x + o.x)), y = int(std::floor(point.y + o.y));
    // Toolkits answer the deepest object or the child under the point: ask down until it stops.
    AtSpiRef current = *top;
    for (int depth = 0; depth < depthLimit; ++depth) {
        AtSpiRef hit;
        status = m_client->accessibleAtPoint(current, x, y, deadline, hit);
        if (status == AtSpiStatus::timedOut) return AXError::cannotComplete;
        if (status != AtSpiStatus::ok || hit.isNull() || hit == current || hit.bus != current.bus) break;
        current = hit;
    }
    element = current == *top ? AXUIElement(pid, window) : elementOf(current, pid);
    return AXError::success;
}

AXAnyValue::Array AtSpiElements::windowChildren(int pid, std::uint32_t window, double timeout)
{
    AXAnyValue::Array list;
    const Deadline deadline = deadlineAfter(timeout);
    AtSpiStatus status = AtSpiStatus::ok;
    const auto top = topLevelOf(pid, window, deadline, status);
    if (!top) return list;
    std::vector<AtSpiRef> children;
    if (m_client->children(*top, deadline, children) != AtSpiStatus::ok) return list;
    for (const AtSpiRef& child : children)
        if (child.bus == top->bus) list.push_back(elementOf(child, pid));
    return list;
}

std::optional<AtSpiFolderView> AtSpiElements::folderView(int pid, std::uint32_t window, double timeout)
{
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard guard(m_mutex);
        if (m_lastFolderView && m_lastFolderView->pid == pid && m_lastFolderView->window == window
            && now - m_lastFolderView->at < folderViewReuse)
            return m_lastFolderView->view;
    }
    // Each request waits the time-out; the walk as a whole has a budget of its own, which a window
    // of a few hundred objects meets on a busy computer too.
    const double callTimeout = timeout > 0 ? timeout : defaultTimeout;
    const Deadline deadline = AtSpiClient::deadlineAfter(std::max(callTimeout, folderWalkBudget));
    AtSpiStatus status = AtSpiStatus::ok;
    const auto top = topLevelOf(pid, window, deadline, status, callTimeout);
    if (!top) {
        // A time-out is no answer either way: only a silent application is told apart.
        if (status == AtSpiStatus::timedOut) return AtSpiFolderView{};
        return std::nullopt;
    }
    bool complete = false;
    const AtSpiFolderView view = AtSpiFolderView::read(*m_client, *top, callTimeout, deadline, &complete);
    // A walk cut short (by the budget or a request that timed out) is not kept: the next look reads again.
    if (complete) {
        std::lock_guard guard(m_mutex);
        m_lastFolderView = LastFolderView{pid, window, now, view};
    }
    return view;
}
