#include "Platform/Linux/WaylandScreenCapture.h"

#include "Platform/Displays.h"
#include "Platform/Linux/PortalRequest.h"
#include "Platform/Linux/WaylandRegistry.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QColorSpace>
#include <QFile>
#include <QPainter>
#include <QUrl>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using Error = ScreenCaptureError;

// An output as the compositor describes it: its place in the layout and its current mode.
struct ScreencopyOutput {
    wl_output* proxy = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    std::int32_t scale = 1;
};

// One frame of one output being copied.
struct ScreencopyFrame {
    wl_shm* shm = nullptr;
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool yInverted = false, ready = false, failed = false;
    void* pixels = nullptr;
    std::size_t size = 0;
    wl_buffer* buffer = nullptr;
    ~ScreencopyFrame()
    {
        if (buffer) wl_buffer_destroy(buffer);
        if (pixels) ::munmap(pixels, size);
    }
};

void outputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t, const char*,
                    const char*, std::int32_t)
{
    auto* o = static_cast<ScreencopyOutput*>(data);
    o->x = x;
    o->y = y;
}
void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
{
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    auto* o = static_cast<ScreencopyOutput*>(data);
    o->width = width;
    o->height = height;
}
void outputDone(void*, wl_output*) { }
void outputScale(void* data, wl_output*, std::int32_t factor)
{
    static_cast<ScreencopyOutput*>(data)->scale = std::max(1, factor);
}
void outputText(void*, wl_output*, const char*) { }
constexpr wl_output_listener outputListener{outputGeometry, outputMode, outputDone, outputScale, outputText, outputText};

void frameBuffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format, std::uint32_t width, std::uint32_t height,
                 std::uint32_t stride)
{
    auto* f = static_cast<ScreencopyFrame*>(data);
    // Only the formats a QImage holds as they come.
    if (format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888 && format != WL_SHM_FORMAT_XBGR8888
        && format != WL_SHM_FORMAT_ABGR8888) {
        f->failed = true;
        return;
    }
    f->format = format;
    f->width = width;
    f->height = height;
    f->stride = stride;
    f->size = std::size_t(stride) * height;
    const int fd = ::memfd_create("tovrane-screencopy", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, off_t(f->size)) != 0) {
        if (fd >= 0) ::close(fd);
        f->failed = true;
        return;
    }
    f->pixels = ::mmap(nullptr, f->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (f->pixels == MAP_FAILED) {
        f->pixels = nullptr;
        ::close(fd);
        f->failed = true;
        return;
    }
    wl_shm_pool* pool = wl_shm_create_pool(f->shm, fd, std::int32_t(f->size));
    f->buffer = wl_shm_pool_create_buffer(pool, 0, std::int32_t(width), std::int32_t(height), std::int32_t(stride), format);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    zwlr_screencopy_frame_v1_copy(frame, f->buffer);
}
void frameFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags)
{
    static_cast<ScreencopyFrame*>(data)->yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}
void frameReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    static_cast<ScreencopyFrame*>(data)->ready = true;
}
void frameFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<ScreencopyFrame*>(data)->failed = true; }
void frameDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { }
void frameDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) { }
void frameBufferDone(void*, zwlr_screencopy_frame_v1*) { }
constexpr zwlr_screencopy_frame_v1_listener frameListener{frameBuffer, frameFlags,  frameReady,     frameFailed,
                                                          frameDamage, frameDmabuf, frameBufferDone};

}  // namespace

struct WaylandScreencopy::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    std::vector<std::unique_ptr<ScreencopyOutput>> outputs;

    ~State()
    {
        for (const auto& o : outputs) wl_output_destroy(o->proxy);
        if (manager) zwlr_screencopy_manager_v1_destroy(manager);
        if (shm) wl_shm_destroy(shm);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
    {
        auto* s = static_cast<State*>(data);
        if (std::strcmp(interface, wl_shm_interface.name) == 0 && !s->shm) {
            s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && !s->manager) {
            s->manager = static_cast<zwlr_screencopy_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            auto output = std::make_unique<ScreencopyOutput>();
            output->proxy = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 2)));
            wl_output_add_listener(output->proxy, &outputListener, output.get());
            s->outputs.push_back(std::move(output));
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) { }
    static constexpr wl_registry_listener registryListener{global, globalRemove};

    // Dispatches events until `done` holds; false when the connection broke or `timeout` passed.
    bool dispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            while (wl_display_prepare_read(display) != 0)
                if (wl_display_dispatch_pending(display) < 0) return false;
            if (done()) {
                wl_display_cancel_read(display);
                return true;
            }
            wl_display_flush(display);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{wl_display_get_fd(display), POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
            if (ready <= 0) {
                wl_display_cancel_read(display);
                if (ready < 0 && errno == EINTR) continue;
                return false;
            }
            if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return false;
        }
        return true;
    }
};

std::unique_ptr<WaylandScreencopy> WaylandScreencopy::open(const QString& display, Missing* missing)
{
    Missing ignored;
    Missing& why = missing ? *missing : ignored;
    why = Missing::none;
    auto state = std::make_unique<State>();
    // The globals, then what each output tells of itself.
    if (!waylandConnectForGlobals(display, state->display, state->registry, &State::registryListener, state.get())
        || wl_display_roundtrip(state->display) < 0) {
        why = Missing::noCompositor;
        return nullptr;
    }
    if (!state->manager || !state->shm) {
        why = Missing::noScreencopy;
        return nullptr;
    }
    return std::unique_ptr<WaylandScreencopy>(new WaylandScreencopy(std::move(state)));
}

WaylandScreencopy::WaylandScreencopy(std::unique_ptr<State> state) : d(std::move(state)) { }
WaylandScreencopy::~WaylandScreencopy() = default;

ScreenCapture::Result<QImage> WaylandScreencopy::grab(std::chrono::milliseconds timeout)
{
    if (wl_display_get_error(d->display)) return Error{Error::Kind::failed, QStringLiteral("the compositor's connection broke")};
    // Events of outputs that came or went since.
    if (!d->dispatchUntil([] { return true; }, timeout))
        return Error{Error::Kind::failed, QStringLiteral("the compositor's connection broke")};
    std::vector<const ScreencopyOutput*> outputs;
    for (const auto& o : d->outputs)
        if (o->width > 0 && o->height > 0) outputs.push_back(o.get());
    if (outputs.empty()) return Error{Error::Kind::displayGone, QStringLiteral("the compositor has no output")};
    QRect layout;
    for (const ScreencopyOutput* o : outputs) layout |= QRect(o->x * o->scale, o->y * o->scale, o->width, o->height);
    QImage screen(layout.size(), QImage::Format_RGB32);
    screen.fill(Qt::black);
    QPainter painter(&screen);
    for (const ScreencopyOutput* o : outputs) {
        ScreencopyFrame frame;
        frame.shm = d->shm;
        zwlr_screencopy_frame_v1* proxy = zwlr_screencopy_manager_v1_capture_output(d->manager, 0, o->proxy);
        zwlr_screencopy_frame_v1_add_listener(proxy, &frameListener, &frame);
        const bool answered = d->dispatchUntil([&] { return frame.ready || frame.failed; }, timeout);
        zwlr_screencopy_frame_v1_destroy(proxy);
        if (!answered) return Error{Error::Kind::timedOut, QStringLiteral("the compositor did not copy the screen in time")};
        if (frame.failed || !frame.pixels)
            return Error{Error::Kind::failed, QStringLiteral("the compositor refused to copy the screen")};
        const bool bgr = frame.format == WL_SHM_FORMAT_XBGR8888 || frame.format == WL_SHM_FORMAT_ABGR8888;
        QImage copied(static_cast<const uchar*>(frame.pixels), int(frame.width), int(frame.height), int(frame.stride),
                      bgr ? QImage::Format_RGBX8888 : QImage::Format_RGB32);
        QImage own = copied.convertToFormat(QImage::Format_RGB32);  // a copy: the buffer goes with the frame
        if (frame.yInverted) own = own.mirrored(false, true);
        painter.drawImage(QPoint(o->x * o->scale, o->y * o->scale) - layout.topLeft(), own);
    }
    painter.end();
    screen.setColorSpace(QColorSpace::SRgb);
    return screen;
}

ScreenCapture::Result<QImage> portalScreenshot(const QDBusConnection& bus, std::chrono::milliseconds timeout)
{
    QString why;
    const auto response = PortalRequest::call(bus, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                              QStringLiteral("Screenshot"), {QString()}, {{QStringLiteral("interactive"), false}},
                                              timeout, &why);
    if (!response) return Error{Error::Kind::timedOut, QStringLiteral("desktop portal: ") + why};
    if (response->code == 1) return Error{Error::Kind::userDeclined, QStringLiteral("the screenshot was refused")};
    if (response->code != 0)
        return Error{Error::Kind::failed, QStringLiteral("the desktop portal could not take the screenshot")};
    const QUrl uri(response->results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) return Error{Error::Kind::failed, QStringLiteral("the desktop portal named no screenshot file")};
    QImage image(uri.toLocalFile());
    if (image.isNull()) return Error{Error::Kind::failed, QStringLiteral("the desktop portal's screenshot could not be read")};
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

// --- WaylandScreenCapture ----------------------------------------------------------------------

struct WaylandScreenCapture::StreamState final : ScreenCapture::Stream {
    std::shared_ptr<Grab> grab;
    const Displays* displays = nullptr;
    StreamRequest request;
    QRect rect;
    std::shared_ptr<SerialQueue> queue;
    FrameHandler onFrame;
    StreamStopHandler onStop;
    QImage last;
    std::recursive_mutex delivery;
    bool stopped = false;

    void stop() override
    {
        std::lock_guard guard(delivery);
        stopped = true;
    }
    bool isStopped()
    {
        std::lock_guard guard(delivery);
        return stopped;
    }
    void end(ScreenCaptureError error)
    {
        std::lock_guard guard(delivery);
        if (stopped) return;
        stopped = true;
        if (onStop) onStop(std::move(error));
    }
};

WaylandScreenCapture::WaylandScreenCapture(Grab grab, bool streams, const Displays& displays)
    : m_grab(std::make_shared<Grab>(std::move(grab))), m_streams(streams), m_displays(displays)
{
}

WaylandScreenCapture::~WaylandScreenCapture() = default;

std::vector<ScreenCapture::Display> WaylandScreenCapture::capturable() const
{
    return ScreenCapture::capturableDisplays(m_displays);
}

QRect WaylandScreenCapture::pixels(const Rect& area, double scale) const
{
    const Point origin = m_displays.qtOrigin();
    const Rect placed = area.offsetBy(origin.x, origin.y);
    return QRect(int(std::lround(placed.minX() * scale)), int(std::lround(placed.minY() * scale)),
                 int(std::lround(placed.width() * scale)), int(std::lround(placed.height() * scale)));
}

ScreenCapture::Result<QImage> WaylandScreenCapture::cut(Result<QImage> screen, const QRect& rect, QSize size)
{
    auto* image = std::get_if<QImage>(&screen);
    if (!image) return screen;
    if (!image->rect().contains(rect))
        return Error{Error::Kind::displayGone, QStringLiteral("the display is not on the compositor's screen")};
    QImage part = image->copy(rect);
    if (part.size() != size) part = part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    part = part.convertToFormat(QImage::Format_RGB32);
    part.setColorSpace(QColorSpace::SRgb);
    return part;
}

ScreenCapture::Task WaylandScreenCapture::shareableContent(ContentCompletion completion)
{
    Task task;
    Content content{capturable()};
    m_queue.async([task, content = std::move(content), completion = std::move(completion)]() mutable {
        if (task.isCancelled()) return completion(Error{Error::Kind::cancelled, {}});
        completion(std::move(content));
    });
    return task;
}

ScreenCapture::Task WaylandScreenCapture::still(StillRequest request, StillCompletion completion)
{
    Task task;
    std::optional<Display> display;
    for (const Display& d : capturable())
        if (d.displayID == request.displayID) display = d;
    std::optional<QRect> rect;
    if (display)
        rect = pixels(request.sourceRect ? request.sourceRect->offsetBy(display->frame.minX(), display->frame.minY())
                                         : display->frame,
                      display->scale);
    m_queue.async([grab = m_grab, task, request, display, rect, completion = std::move(completion)] {
        if (task.isCancelled()) return completion(Error{Error::Kind::cancelled, {}});
        if (!display) return completion(Error{Error::Kind::displayGone, {}});
        if (request.pixelSize.isEmpty() || rect->isEmpty())
            return completion(Error{Error::Kind::failed, QStringLiteral("empty still")});
        auto result = cut((*grab)(), *rect, request.pixelSize);
        if (task.isCancelled()) return completion(Error{Error::Kind::cancelled, {}});
        completion(std::move(result));
    });
    return task;
}

ScreenCapture::Result<std::shared_ptr<ScreenCapture::Stream>>
WaylandScreenCapture::startStream(StreamRequest request, std::shared_ptr<SerialQueue> queue, FrameHandler onFrame,
                                  StreamStopHandler onStop)
{
    if (!m_streams)
        return Error{Error::Kind::failed, QStringLiteral("the desktop portal gives single screenshots: no stream of the screen")};
    if (!queue || request.pixelSize.isEmpty() || request.sourceRect.isEmpty())
        return Error{Error::Kind::failed, QStringLiteral("empty stream")};
    std::optional<Display> display;
    for (const Display& d : capturable())
        if (d.displayID == request.displayID) display = d;
    if (!display) return Error{Error::Kind::displayGone, {}};
    auto stream = std::make_shared<StreamState>();
    stream->grab = m_grab;
    stream->displays = &m_displays;
    stream->rect = pixels(request.sourceRect.offsetBy(display->frame.minX(), display->frame.minY()), display->scale);
    stream->request = std::move(request);
    stream->queue = std::move(queue);
    stream->onFrame = std::move(onFrame);
    stream->onStop = std::move(onStop);
    // One grab at a time, the next one the frame interval after the start of the last.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [weak = std::weak_ptr<StreamState>(stream), weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        const auto s = weak.lock();
        if (!s || s->isStopped()) return;
        const auto started = std::chrono::steady_clock::now();
        auto result = cut((*s->grab)(), s->rect, s->request.pixelSize);
        if (auto* error = std::get_if<Error>(&result)) return s->end(std::move(*error));
        Frame frame;
        QImage image = std::get<QImage>(std::move(result));
        if (image == s->last) {
            frame.status = FrameStatus::idle;
        } else {
            s->last = image;
            frame.image = std::move(image);
        }
        {
            std::lock_guard guard(s->delivery);
            if (s->stopped) return;
            if (s->onFrame) s->onFrame(std::move(frame));
        }
        const auto next = std::chrono::duration_cast<Duration>(s->request.minimumFrameInterval
                                                               - (std::chrono::steady_clock::now() - started));
        if (const auto again = weakTick.lock()) s->queue->after(std::max(next, Duration::zero()), [again] { (*again)(); });
    };
    stream->queue->async([tick] { (*tick)(); });
    return std::shared_ptr<Stream>(stream);
}
