#include "Shared/Window/FocusInspector.h"

#include "Shared/Window/AXElement.h"

#include <QSet>

namespace {

const QSet<QString>& textRoles()
{
    static const QSet<QString> roles{QStringLiteral("AXTextField"), QStringLiteral("AXTextArea"), QStringLiteral("AXComboBox"),
                                     QStringLiteral("AXSearchField")};
    return roles;
}

const QSet<QString>& strictBrowsingRoles()
{
    static const QSet<QString> roles{QStringLiteral("AXOutline"), QStringLiteral("AXList"), QStringLiteral("AXTable"),
                                     QStringLiteral("AXBrowser")};
    return roles;
}

const QSet<QString>& containerBrowsingRoles()
{
    static const QSet<QString> roles{QStringLiteral("AXScrollArea"), QStringLiteral("AXGroup"), QStringLiteral("AXWebArea"),
                                     QStringLiteral("AXLayoutArea"), QStringLiteral("AXRow"),   QStringLiteral("AXCell")};
    return roles;
}

}  // namespace

const AXUIElement& FocusInspector::sharedSystemWide()
{
    static const AXUIElement element = [] {
        AXUIElement e(0, AXUIElement::systemWideNode);
        e.setMessagingTimeout(systemWideTimeout);
        return e;
    }();
    return element;
}

FocusInspector::FocusInspector() : systemWide(sharedSystemWide()) { }

std::optional<AXUIElement> FocusInspector::focusedElement() const
{
    AXAnyValue value;
    if (AX::api().copyAttributeValue(systemWide, QStringLiteral("AXFocusedUIElement"), value) != AXError::success)
        return std::nullopt;
    const AXUIElement* element = value.element();
    if (!element) return std::nullopt;
    element->setMessagingTimeout(focusedElementTimeout);
    return *element;
}

std::optional<QString> FocusInspector::string(const AXUIElement& element, const QString& attribute)
{
    AXAnyValue value;
    if (AX::api().copyAttributeValue(element, attribute, value) != AXError::success || !value.string()) return std::nullopt;
    return *value.string();
}

bool FocusInspector::isEditable(const AXUIElement& element)
{
    bool settable = false;
    if (AX::api().isAttributeSettable(element, QStringLiteral("AXSelectedTextRange"), settable) != AXError::success || !settable)
        return false;
    settable = false;
    return AX::api().isAttributeSettable(element, QStringLiteral("AXValue"), settable) == AXError::success && settable;
}

FocusKind FocusInspector::focusKind(const AXUIElement& element)
{
    const auto role = string(element, QStringLiteral("AXRole"));
    if (!role) return FocusKind::unknown;
    if (textRoles().contains(*role)) return FocusKind::text;
    if (strictBrowsingRoles().contains(*role)) return FocusKind::browsing;
    if (isEditable(element)) return FocusKind::text;
    if (containerBrowsingRoles().contains(*role)) return FocusKind::browsing;
    return FocusKind::other;
}
