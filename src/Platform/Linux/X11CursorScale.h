#pragma once

#include "Platform/CursorScale.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Processes;
class X11Connection;

// The live cursor's size on X11 is the X cursor library's: the "Xcursor.size" resource in the root
// window's RESOURCE_MANAGER text (which programs read when they load cursors), and under GNOME the
// GSettings key "org.gnome.desktop.interface cursor-size" too. A scale s makes the size s times the
// size the desktop had when the program first changed it (its resource, else 24). Scale 1 puts back
// what was there: the resource's own line (or none), the key's own value. The rest of the resources
// text is left as it is. Without an X connection there is no scale here.
class X11CursorScale final : public LiveCursorScale {
public:
    struct Options {
        std::function<X11Connection*()> connection;
        Processes* processes = nullptr;
        // Whether the desktop is GNOME (XDG_CURRENT_DESKTOP names it).
        bool gnome = false;
    };
    static constexpr int defaultSize = 24;

    explicit X11CursorScale(Options options);

    std::optional<double> scale() const override;
    bool setScale(double scale) override;

    // The resources text with "Xcursor.size" set to `size` (none: its line removed).
    static QByteArray withCursorSize(const QByteArray& resources, std::optional<QByteArray> size);
    static std::optional<QByteArray> cursorSize(const QByteArray& resources);

private:
    int baseSize() const;
    std::optional<QString> gnomeSize() const;
    bool setGnomeSize(const QString& size) const;

    Options m_options;
    bool m_changed = false;
    std::optional<QByteArray> m_original;  // the resource's value before the first change
    std::optional<QString> m_originalGnome;
};
