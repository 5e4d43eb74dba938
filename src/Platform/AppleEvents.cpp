#include "Platform/AppleEvents.h"

QString fourCharCodeText(FourCharCode code)
{
    const char text[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromLatin1(text, 4);
}

std::optional<std::int32_t> AEDescriptor::integerValue() const
{
    if (m_type != AEType::integer) return std::nullopt;
    const auto* v = std::get_if<std::int32_t>(&m_value);
    return v ? std::optional<std::int32_t>(*v) : std::nullopt;
}

std::optional<FourCharCode> AEDescriptor::code() const
{
    if (m_type != AEType::type && m_type != AEType::enumerated) return std::nullopt;
    const auto* v = std::get_if<FourCharCode>(&m_value);
    return v ? std::optional<FourCharCode>(*v) : std::nullopt;
}

std::optional<QString> AEDescriptor::textValue() const
{
    const auto* v = std::get_if<QString>(&m_value);
    return v ? std::optional<QString>(*v) : std::nullopt;
}

const AEDescriptor* AEDescriptor::member(FourCharCode keyword) const
{
    const Record* record = members();
    if (!record) return nullptr;
    for (const auto& [key, value] : *record)
        if (key == keyword) return &value;
    return nullptr;
}

std::optional<AEDescriptor> AEDescriptor::coerced(FourCharCode type) const
{
    if (type == m_type) return *this;
    if (members() && (type == AEType::record || type == AEType::objectSpecifier)) return AEDescriptor(type, m_value);
    if (type == AEType::text) {
        if (const auto i = integerValue()) return text(QString::number(*i));
    }
    return std::nullopt;
}

const AEDescriptor* AppleEvent::parameter(FourCharCode keyword) const
{
    for (const auto& [key, value] : parameters)
        if (key == keyword) return &value;
    return nullptr;
}

void AppleEvent::setParameter(FourCharCode keyword, AEDescriptor value)
{
    for (auto& [key, existing] : parameters)
        if (key == keyword) {
            existing = std::move(value);
            return;
        }
    parameters.emplace_back(keyword, std::move(value));
}

const AEDescriptor* AppleEventReply::parameter(FourCharCode keyword) const
{
    for (const auto& [key, value] : parameters)
        if (key == keyword) return &value;
    return nullptr;
}
