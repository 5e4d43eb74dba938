#include "Platform/EventSystem.h"

#include "Platform/Displays.h"

#include <algorithm>
#include <bit>
#include <cmath>

const Event::Field* Event::find(int field) const
{
    for (std::size_t i = 0; i < m_fieldCount; ++i)
        if (m_fields[i].number == field) return &m_fields[i];
    return nullptr;
}

Event::Field* Event::slotFor(int field)
{
    for (std::size_t i = 0; i < m_fieldCount; ++i)
        if (m_fields[i].number == field) return &m_fields[i];
    if (m_fieldCount == fieldCapacity) return nullptr;
    Field& f = m_fields[m_fieldCount++];
    f.number = field;
    return &f;
}

std::int64_t Event::integerValueField(int field) const
{
    const Field* f = find(field);
    if (!f) return 0;
    if (!f->isDouble) return std::int64_t(f->bits);
    const double v = std::bit_cast<double>(f->bits);
    // Out of the integer range (or not a number) reads as 0 rather than converting out of range.
    if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0) return 0;
    return std::int64_t(v);
}

void Event::setIntegerValueField(int field, std::int64_t value)
{
    if (Field* f = slotFor(field)) {
        f->isDouble = false;
        f->bits = std::uint64_t(value);
    }
}

double Event::doubleValueField(int field) const
{
    const Field* f = find(field);
    if (!f) return 0;
    return f->isDouble ? std::bit_cast<double>(f->bits) : double(std::int64_t(f->bits));
}

void Event::setDoubleValueField(int field, double value)
{
    if (Field* f = slotFor(field)) {
        f->isDouble = true;
        f->bits = std::bit_cast<std::uint64_t>(value);
    }
}

bool Event::operator==(const Event& other) const
{
    if (m_type != other.m_type || m_flags != other.m_flags || m_timestamp != other.m_timestamp || m_location != other.m_location
        || m_fieldCount != other.m_fieldCount)
        return false;
    for (std::size_t i = 0; i < m_fieldCount; ++i) {
        const Field* theirs = other.find(m_fields[i].number);
        if (!theirs || !(*theirs == m_fields[i])) return false;
    }
    return true;
}

Point unflippedLocation(const Event& event, const Displays& displays)
{
    const auto all = displays.displays();
    const double height = all.empty() ? 0 : all.front().frame.height();
    const Point at = event.location();
    return {at.x, height - at.y};
}

Point unflippedLocation(const Event& event) { return unflippedLocation(event, Displays::current()); }
