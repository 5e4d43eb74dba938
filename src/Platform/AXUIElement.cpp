#include "Platform/AXUIElement.h"

AXUIElement::AXUIElement(int pid, std::uint64_t node) : m_handle(std::make_shared<Handle>())
{
    m_handle->pid = pid;
    m_handle->node = node;
}

void AXUIElement::setMessagingTimeout(double seconds) const
{
    if (m_handle) m_handle->timeout.store(seconds < 0 ? 0 : seconds);
}

double AXUIElement::messagingTimeout() const { return m_handle ? m_handle->timeout.load() : 0; }

bool AXUIElement::operator==(const AXUIElement& other) const
{
    if (!m_handle || !other.m_handle) return !m_handle && !other.m_handle;
    return m_handle->pid == other.m_handle->pid && m_handle->node == other.m_handle->node;
}

namespace {

template <class T, class Payload>
bool unpack(const Payload& payload, T& out)
{
    if (const T* v = std::get_if<T>(&payload)) {
        out = *v;
        return true;
    }
    return false;
}

}  // namespace

bool AXValue::get(Point& out) const { return unpack(m_payload, out); }
bool AXValue::get(Size& out) const { return unpack(m_payload, out); }
bool AXValue::get(Rect& out) const { return unpack(m_payload, out); }
bool AXValue::get(TextRange& out) const { return unpack(m_payload, out); }

int axErrorCode(AXError error)
{
    switch (error) {
    case AXError::success: return 0;
    case AXError::failure: return -25200;
    case AXError::illegalArgument: return -25201;
    case AXError::invalidUIElement: return -25202;
    case AXError::cannotComplete: return -25204;
    case AXError::attributeUnsupported: return -25205;
    case AXError::notImplemented: return -25208;
    case AXError::apiDisabled: return -25211;
    case AXError::noValue: return -25212;
    }
    return -25200;
}
