#include "Shared/Window/WindowElement.h"

#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Shared/Window/AXElement.h"

#include <unistd.h>

namespace {

const QString kRole = QStringLiteral("AXRole");
const QString kWindowRole = QStringLiteral("AXWindow");
const QString kWindow = QStringLiteral("AXWindow");
const QString kParent = QStringLiteral("AXParent");
const QString kPosition = QStringLiteral("AXPosition");
const QString kSize = QStringLiteral("AXSize");
const QString kFullScreen = QStringLiteral("AXFullScreen");
const QString kMinimized = QStringLiteral("AXMinimized");
const QString kEnhanced = QStringLiteral("AXEnhancedUserInterface");

AXUIElement timed(AXUIElement element)
{
    element.setMessagingTimeout(WindowElement::messagingTimeout);
    return element;
}

std::optional<Rect> readFrame(const AXUIElement& element)
{
    const auto position = AX::axValue<Point>(element, kPosition, AXValueType::cgPoint);
    if (!position) return std::nullopt;
    const auto size = AX::axValue<Size>(element, kSize, AXValueType::cgSize);
    if (!size) return std::nullopt;
    return Rect(*position, *size);
}

bool isWindow(const AXUIElement& element) { return AX::value<QString>(element, kRole) == kWindowRole; }

int ownPID() { return int(::getpid()); }

}  // namespace

std::optional<std::uint32_t> WindowElement::windowID() const
{
    std::uint32_t number = 0;
    if (AX::api().windowNumber(element, number) != AXError::success || number == 0) return std::nullopt;
    return number;
}

std::optional<Rect> WindowElement::frame() const { return readFrame(element); }

bool WindowElement::isResizable() const
{
    bool settable = false;
    return AX::api().isAttributeSettable(element, kSize, settable) == AXError::success && settable;
}

bool WindowElement::isFullScreen() const { return AX::value<bool>(element, kFullScreen) == true; }

std::optional<Rect> WindowElement::setFrame(const Rect& rect, bool resize)
{
    Accessibility& a = AX::api();
    const AXUIElement app = timed(a.application(pid));
    const bool enhanced = AX::value<bool>(app, kEnhanced) == true;
    if (enhanced) a.setAttributeValue(app, kEnhanced, false);

    if (resize) a.setAttributeValue(element, kSize, AXValue::size(rect.size));
    a.setAttributeValue(element, kPosition, AXValue::point(rect.origin));
    if (resize) a.setAttributeValue(element, kSize, AXValue::size(rect.size));
    const std::optional<Rect> result = readFrame(element);

    if (enhanced) a.setAttributeValue(app, kEnhanced, true);
    return result;
}

void WindowElement::minimize() { AX::api().setAttributeValue(element, kMinimized, true); }

std::optional<WindowElement> WindowElement::focused()
{
    const auto front = Workspace::current().frontmostApplication();
    if (!front) return std::nullopt;
    return focusedOf(front->pid);
}

std::optional<WindowElement> WindowElement::focusedOf(int pid)
{
    const AXUIElement app = timed(AX::api().application(pid));
    const auto window = AX::axElement(app, QStringLiteral("AXFocusedWindow"));
    if (!window) return std::nullopt;
    return WindowElement(timed(*window), pid);
}

std::vector<WindowElement> WindowElement::windows(int of)
{
    const AXUIElement app = timed(AX::api().application(of));
    std::vector<WindowElement> list;
    for (const AXUIElement& window : AX::axElements(app, QStringLiteral("AXWindows"))) list.emplace_back(timed(window), of);
    return list;
}

std::optional<WindowElement> WindowElement::under(Point point)
{
    Accessibility& a = AX::api();
    AXUIElement hit;
    if (a.elementAtPosition(a.systemWide(), float(point.x), float(point.y), hit) != AXError::success || !hit) return std::nullopt;
    int pid = 0;
    if (a.pid(hit, pid) != AXError::success || pid == 0 || pid == ownPID()) return std::nullopt;

    AXUIElement candidate = timed(hit);
    int budget = parentStepLimit;
    for (;;) {
        if (isWindow(candidate)) break;
        if (auto window = AX::axElement(candidate, kWindow)) {
            candidate = timed(*window);
            break;
        }
        auto parent = AX::axElement(candidate, kParent);
        if (!parent) return std::nullopt;
        candidate = timed(*parent);
        if (--budget == 0) break;
    }
    if (!isWindow(candidate)) return std::nullopt;
    int owner = 0;
    if (a.pid(candidate, owner) != AXError::success || owner == 0 || owner == ownPID()) return std::nullopt;
    return WindowElement(timed(candidate), owner);
}
