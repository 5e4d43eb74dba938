#include "Platform/Linux/QtDisplays.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

std::vector<QtDisplays::ScreenInfo> qtScreens()
{
    std::vector<QtDisplays::ScreenInfo> list;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QWindow* focus = QGuiApplication::focusWindow();
    for (QScreen* screen : QGuiApplication::screens()) {
        QtDisplays::ScreenInfo info;
        info.name = screen->name();
        info.geometry = screen->geometry();
        info.availableGeometry = screen->availableGeometry();
        info.devicePixelRatio = screen->devicePixelRatio();
        info.primary = screen == primary;
        info.hasFocusWindow = focus && focus->screen() == screen;
        list.push_back(info);
    }
    return list;
}

Rect toRect(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

}  // namespace

QtDisplays::QtDisplays() : QtDisplays(qtScreens) { }

QtDisplays::QtDisplays(Source source) : m_source(std::move(source)) { refresh(); }

QtDisplays::~QtDisplays() = default;

void QtDisplays::start()
{
    if (m_context) return;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    m_context = std::make_unique<QObject>();
    auto* self = this;
    self->refresh();
    auto watch = [self, this](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, m_context.get(), [self] { self->refresh(); });
        QObject::connect(screen, &QScreen::availableGeometryChanged, m_context.get(), [self] { self->refresh(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, m_context.get(), [self, watch](QScreen* screen) {
        watch(screen);
        self->refresh();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, m_context.get(), [self] { self->refresh(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, m_context.get(), [self] { self->refresh(); });
    QObject::connect(app, &QGuiApplication::focusWindowChanged, m_context.get(), [self] { self->refresh(); });
}

std::uint32_t QtDisplays::numberForName(const QString& name) { return std::uint32_t(qHash(name)) | 1u; }

void QtDisplays::refresh()
{
    std::vector<ScreenInfo> screens = m_source();
    // The primary screen comes first; the others keep Qt's order.
    std::stable_partition(screens.begin(), screens.end(), [](const ScreenInfo& s) { return s.primary; });

    std::vector<Display> displays;
    std::optional<std::size_t> main;
    Point origin;
    if (!screens.empty()) {
        origin = {double(screens.front().geometry.x()), double(screens.front().geometry.y())};
        const double height = screens.front().geometry.height();
        // Qt's coordinates run downwards from the primary screen's top-left corner; the window
        // system's run upwards from its bottom-left corner.
        auto flip = [&](const QRect& r) {
            const Rect q = toRect(r).offsetBy(-origin.x, -origin.y);
            return Rect(q.minX(), height - q.maxY(), q.width(), q.height());
        };
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const ScreenInfo& s = screens[i];
            Display d;
            if (!s.name.isEmpty()) d.number = numberForName(s.name);
            d.name = s.name;
            d.frame = flip(s.geometry);
            d.visibleFrame = flip(s.availableGeometry);
            d.backingScale = s.devicePixelRatio;
            displays.push_back(d);
            if (s.hasFocusWindow && !main) main = i;
        }
    }

    bool changed = false;
    {
        std::lock_guard guard(m_mutex);
        changed = displays != m_displays || origin != m_origin;
        m_displays = std::move(displays);
        m_main = main;
        m_origin = origin;
    }
    if (changed) notifyObservers();
}

std::vector<Displays::Display> QtDisplays::displays() const
{
    std::lock_guard guard(m_mutex);
    return m_displays;
}

std::optional<Displays::Display> QtDisplays::mainDisplay() const
{
    std::lock_guard guard(m_mutex);
    if (!m_main) return std::nullopt;
    return m_displays[*m_main];
}

Point QtDisplays::qtOrigin() const
{
    std::lock_guard guard(m_mutex);
    return m_origin;
}
