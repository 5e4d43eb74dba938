#include "Platform/Linux/WaylandNoticeSurface.h"

#include "Base/LazyLibrary.h"
#include "Platform/Linux/WaylandLibrary.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include "plasma-shell-client-protocol.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr const char* plasmaShell = "org_kde_plasma_shell";
// set_skip_switcher is the newest request used.
constexpr std::uint32_t plasmaShellVersion = 5;

// The compositor's globals as heard on Qt's own connection, through a queue of the program's own
// so that Qt's dispatching never sees these events; bound once, kept for the run.
struct NoticeShell {
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    QStringList globals;
    org_kde_plasma_shell* plasma = nullptr;
};

void heardGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* shell = static_cast<NoticeShell*>(data);
    shell->globals.append(QString::fromUtf8(interface));
    if (!shell->plasma && std::strcmp(interface, plasmaShell) == 0 && version >= plasmaShellVersion)
        shell->plasma = static_cast<org_kde_plasma_shell*>(
            wl_registry_bind(registry, name, &org_kde_plasma_shell_interface, plasmaShellVersion));
}
void heardGlobalRemove(void*, wl_registry*, std::uint32_t) { }
constexpr wl_registry_listener noticeRegistryListener{heardGlobal, heardGlobalRemove};

wl_display* qtDisplay()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
    if (!LazyLibrary::available(WaylandLibrary::soname)) return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display*>(native->nativeResourceForIntegration(QByteArrayLiteral("wl_display"))) : nullptr;
}

// Null until Qt's wayland platform runs; asked of the compositor once.
NoticeShell* noticeShell()
{
    static NoticeShell* shell = []() -> NoticeShell* {
        wl_display* display = qtDisplay();
        if (!display) return nullptr;
        auto* heard = new NoticeShell;
        heard->queue = wl_display_create_queue(display);
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), heard->queue);
        heard->registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        wl_registry_add_listener(heard->registry, &noticeRegistryListener, heard);
        wl_display_roundtrip_queue(display, heard->queue);
        return heard;
    }();
    return shell;
}

// Gives up the role with the surface, before Qt destroys the surface.
class PlasmaSurfaceKeeper final : public QObject {
public:
    PlasmaSurfaceKeeper(QWindow& window, org_kde_plasma_surface* surface) : QObject(&window), m_surface(surface)
    {
        window.installEventFilter(this);
    }
    ~PlasmaSurfaceKeeper() override { release(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            release();
        return false;
    }

private:
    void release()
    {
        if (m_surface) org_kde_plasma_surface_destroy(m_surface);
        m_surface = nullptr;
    }
    org_kde_plasma_surface* m_surface;
};

}  // namespace

WaylandNoticeRole waylandNoticeRole(const QStringList& globals)
{
    return globals.contains(QLatin1String(plasmaShell)) ? WaylandNoticeRole::plasmaOnScreenDisplay : WaylandNoticeRole::toplevel;
}

bool showAsWaylandNotice(QWindow& window)
{
    NoticeShell* shell = noticeShell();
    if (!shell || waylandNoticeRole(shell->globals) != WaylandNoticeRole::plasmaOnScreenDisplay || !shell->plasma) return false;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow(QByteArrayLiteral("surface"), &window));
    if (!surface) return false;
    org_kde_plasma_surface* notice = org_kde_plasma_shell_get_surface(shell->plasma, surface);
    org_kde_plasma_surface_set_role(notice, ORG_KDE_PLASMA_SURFACE_ROLE_ONSCREENDISPLAY);
    org_kde_plasma_surface_set_skip_taskbar(notice, 1);
    org_kde_plasma_surface_set_skip_switcher(notice, 1);
    // Qt's coordinates on Wayland are the compositor's (the outputs' logical places).
    org_kde_plasma_surface_set_position(notice, window.x(), window.y());
    new PlasmaSurfaceKeeper(window, notice);
    return true;
}
