#pragma once

// The structures of the accessibility bus's wire format that the fake applications of these tests
// answer with: an object reference (bus name and path) and a rectangle.

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QMetaType>
#include <QString>

namespace atspi_wire {

struct BusRef {
    QString bus;
    QDBusObjectPath path;
};
struct Quad {
    int x = 0, y = 0, w = 0, h = 0;
};

inline QDBusArgument& operator<<(QDBusArgument& a, const BusRef& r)
{
    a.beginStructure();
    a << r.bus << r.path;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, BusRef& r)
{
    a.beginStructure();
    a >> r.bus >> r.path;
    a.endStructure();
    return a;
}
inline QDBusArgument& operator<<(QDBusArgument& a, const Quad& q)
{
    a.beginStructure();
    a << q.x << q.y << q.w << q.h;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, Quad& q)
{
    a.beginStructure();
    a >> q.x >> q.y >> q.w >> q.h;
    a.endStructure();
    return a;
}

}  // namespace atspi_wire

Q_DECLARE_METATYPE(atspi_wire::BusRef)
Q_DECLARE_METATYPE(atspi_wire::Quad)
