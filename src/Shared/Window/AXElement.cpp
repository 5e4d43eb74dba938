#include "Shared/Window/AXElement.h"

#include "Platform/Accessibility.h"

namespace {

std::optional<AXAnyValue> copy(const AXUIElement& element, const QString& attribute)
{
    AXAnyValue value;
    if (AX::api().copyAttributeValue(element, attribute, value) != AXError::success) return std::nullopt;
    if (value.isNone()) return std::nullopt;
    return value;
}

template <class T>
const T* as(const AXAnyValue& v);
template <>
const QString* as(const AXAnyValue& v)
{
    return v.string();
}
template <>
const QUrl* as(const AXAnyValue& v)
{
    return v.url();
}
template <>
const bool* as(const AXAnyValue& v)
{
    return v.boolean();
}
template <>
const AXUIElement* as(const AXAnyValue& v)
{
    return v.element();
}
template <>
const AXAnyValue* as(const AXAnyValue& v)
{
    return &v;
}

}  // namespace

namespace AX {

Accessibility& api() { return Accessibility::current(); }

template <class T>
std::optional<T> value(const AXUIElement& element, const QString& attribute)
{
    const auto v = copy(element, attribute);
    if (!v) return std::nullopt;
    if (const T* typed = as<T>(*v)) return *typed;
    return std::nullopt;
}

template std::optional<AXAnyValue> value<AXAnyValue>(const AXUIElement&, const QString&);
template std::optional<QString> value<QString>(const AXUIElement&, const QString&);
template std::optional<QUrl> value<QUrl>(const AXUIElement&, const QString&);
template std::optional<bool> value<bool>(const AXUIElement&, const QString&);
template std::optional<AXUIElement> value<AXUIElement>(const AXUIElement&, const QString&);

std::optional<AXUIElement> axElement(const AXUIElement& element, const QString& attribute)
{
    return value<AXUIElement>(element, attribute);
}

std::vector<AXUIElement> axElements(const AXUIElement& element, const QString& attribute)
{
    const auto v = copy(element, attribute);
    if (!v || !v->array()) return {};
    std::vector<AXUIElement> elements;
    for (const AXAnyValue& member : *v->array())
        if (const AXUIElement* e = member.element()) elements.push_back(*e);
    return elements;
}

template <class T>
std::optional<T> axValue(const AXUIElement& element, const QString& attribute, AXValueType type)
{
    const auto v = value<AXAnyValue>(element, attribute);
    if (!v || !v->value()) return std::nullopt;
    const AXValue& box = *v->value();
    if (box.type() != type) return std::nullopt;
    T out;
    if (!box.get(out)) return std::nullopt;
    return out;
}

template std::optional<Point> axValue<Point>(const AXUIElement&, const QString&, AXValueType);
template std::optional<Size> axValue<Size>(const AXUIElement&, const QString&, AXValueType);
template std::optional<Rect> axValue<Rect>(const AXUIElement&, const QString&, AXValueType);
template std::optional<TextRange> axValue<TextRange>(const AXUIElement&, const QString&, AXValueType);

}  // namespace AX
