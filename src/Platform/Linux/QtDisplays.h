#pragma once

#include "Platform/Displays.h"

#include <QRect>

#include <atomic>
#include <memory>
#include <mutex>

class QObject;

// The displays of this machine, read from Qt's screens and converted into the window system's
// coordinates (the primary screen first, its bottom-left corner at the origin). The list is kept as
// a snapshot, refreshed when Qt reports a screen added, removed or changed, so it can be read from
// any thread.
class QtDisplays final : public Displays {
public:
    // One screen as Qt reports it, in Qt's global coordinates.
    struct ScreenInfo {
        QString name;
        QRect geometry;
        QRect availableGeometry;
        double devicePixelRatio = 1;
        bool primary = false;
        bool hasFocusWindow = false;
    };
    using Source = std::function<std::vector<ScreenInfo>()>;

    // Reads QGuiApplication's screens (none before the application exists); start() follows
    // their changes.
    QtDisplays();
    // Reads the screens from `source` (tests); refresh() re-reads them.
    explicit QtDisplays(Source source);
    ~QtDisplays() override;

    void refresh();
    // The number under which a screen of that name is listed (never 0).
    static std::uint32_t numberForName(const QString& name);
    // Reads the screens again and follows their changes from now on (main thread, once the
    // application exists; later calls do nothing).
    void start();

    std::vector<Display> displays() const override;
    std::optional<Display> mainDisplay() const override;
    Point qtOrigin() const override;

private:
    Source m_source;
    std::unique_ptr<QObject> m_context;
    mutable std::mutex m_mutex;
    std::vector<Display> m_displays;
    std::optional<std::size_t> m_main;
    Point m_origin;
};
