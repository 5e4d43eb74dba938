#include "Platform/EventSystem.h"

#include <cmath>

std::int64_t Event::integerValueField(int field) const
{
    if (auto it = m_integers.find(field); it != m_integers.end()) return it->second;
    if (auto it = m_doubles.find(field); it != m_doubles.end()) {
        const double v = it->second;
        return std::isfinite(v) ? std::int64_t(v) : 0;
    }
    return 0;
}

void Event::setIntegerValueField(int field, std::int64_t value)
{
    m_doubles.erase(field);
    m_integers[field] = value;
}

double Event::doubleValueField(int field) const
{
    if (auto it = m_doubles.find(field); it != m_doubles.end()) return it->second;
    if (auto it = m_integers.find(field); it != m_integers.end()) return double(it->second);
    return 0;
}

void Event::setDoubleValueField(int field, double value)
{
    m_integers.erase(field);
    m_doubles[field] = value;
}
