#include "Platform/Linux/WaylandRegistry.h"

#include "Base/LazyLibrary.h"
#include "Platform/Linux/WaylandLibrary.h"

#include <wayland-client.h>

#include <QFile>

#include <poll.h>

#include <cerrno>

namespace {

struct RegistryScan {
    QStringList interfaces;
    bool done = false;
};

void scannedGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t)
{
    auto* scan = static_cast<RegistryScan*>(data);
    const QString name = QString::fromUtf8(interface);
    if (!scan->interfaces.contains(name)) scan->interfaces.append(name);
}
void scannedGlobalRemove(void*, wl_registry*, std::uint32_t) { }
constexpr wl_registry_listener scanListener{scannedGlobal, scannedGlobalRemove};

void scanSynced(void* data, wl_callback*, std::uint32_t) { static_cast<RegistryScan*>(data)->done = true; }
constexpr wl_callback_listener scanSyncListener{scanSynced};

}  // namespace

bool waylandConnectForGlobals(const QString& display, wl_display*& connection, wl_registry*& registry,
                              const wl_registry_listener* listener, void* data)
{
    if (!LazyLibrary::available(WaylandLibrary::soname)) return false;
    connection = wl_display_connect(display.isEmpty() ? nullptr : QFile::encodeName(display).constData());
    if (!connection) return false;
    registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, listener, data);
    return wl_display_roundtrip(connection) >= 0;
}

std::optional<QStringList> waylandGlobals(const QString& display, std::chrono::milliseconds timeout)
{
    if (!LazyLibrary::available(WaylandLibrary::soname)) return std::nullopt;
    wl_display* connection = wl_display_connect(display.isEmpty() ? nullptr : QFile::encodeName(display).constData());
    if (!connection) return std::nullopt;
    RegistryScan scan;
    wl_registry* registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &scanListener, &scan);
    // The compositor answers the sync after it has listed every global.
    wl_callback* sync = wl_display_sync(connection);
    wl_callback_add_listener(sync, &scanSyncListener, &scan);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool failed = false;
    while (!scan.done && !failed) {
        while (wl_display_prepare_read(connection) != 0)
            if (wl_display_dispatch_pending(connection) < 0) failed = true;
        if (failed || scan.done) {
            wl_display_cancel_read(connection);
            break;
        }
        wl_display_flush(connection);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{wl_display_get_fd(connection), POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(connection);
            if (ready < 0 && errno == EINTR) continue;
            failed = true;
            break;
        }
        if (wl_display_read_events(connection) < 0 || wl_display_dispatch_pending(connection) < 0) failed = true;
    }
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_display_disconnect(connection);
    if (failed || !scan.done) return std::nullopt;
    return scan.interfaces;
}
