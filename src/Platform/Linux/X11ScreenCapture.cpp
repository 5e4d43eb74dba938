#include "Platform/Linux/X11ScreenCapture.h"

#include "Base/Log.h"
#include "Platform/Displays.h"
#include "Platform/Linux/XcbOwned.h"
#include "Platform/Linux/XcbReplyWait.h"

#include <QColorSpace>
#include <QElapsedTimer>
#include <QHash>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <variant>

#include <mutex>
#include <utility>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

int maskShift(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return mask == 0xffu ? shift : -1;  // -1: not an 8-bit channel
}

// How long a changed picture of a stream must go without more drawing, and how many changed
// pictures in a row may be held back for that.
constexpr std::chrono::milliseconds settleTime{4};
constexpr int maximumHeldBack = 3;

// Whether `now` shows `before` moved up or down: more rows of `before` reappear in `now` at one
// vertical shift than at their own place. Rows of one colour and rows repeated in `before` tell
// nothing and are left out. A picture drawn further where it stands (the rest of a half-drawn
// one, a caret, a film) has not moved.
bool movedBetween(const QImage& before, const QImage& now)
{
    if (before.size() != now.size() || before.format() != now.format()) return true;
    const int width = now.width();
    const int height = now.height();
    // A row's key, 0 for a row of one colour.
    const auto keyOf = [width](const QImage& image, int y) -> std::size_t {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        const auto differs = [row](std::uint32_t pixel) { return (pixel & 0xffffffu) != (row[0] & 0xffffffu); };
        if (std::none_of(row, row + width, differs)) return 0;
        return qHashBits(row, std::size_t(width) * 4) | 1u;
    };
    // Where each row of `before` stood, -1 for a key seen more than once.
    QHash<std::size_t, int> where;
    where.reserve(height);
    for (int y = 0; y < height; ++y) {
        const std::size_t key = keyOf(before, y);
        if (!key) continue;
        const auto found = where.find(key);
        if (found == where.end())
            where.insert(key, y);
        else
            *found = -1;
    }
    // How many rows reappear at each shift, shift + height - 1 the index.
    std::vector<int> shifts(std::size_t(2 * height), 0);
    for (int y = 0; y < height; ++y) {
        const std::size_t key = keyOf(now, y);
        if (!key) continue;
        const int was = where.value(key, -1);
        if (was >= 0) ++shifts[std::size_t(was - y + height - 1)];
    }
    const int inPlace = shifts[std::size_t(height - 1)];
    return std::any_of(shifts.begin(), shifts.end(), [inPlace](int count) { return count > inPlace; });
}

// What a request brought back: its reply or the server's error.
struct Reply {
    XcbOwned<void> reply;
    XcbOwned<xcb_generic_error_t> error;
};

// Waits on the connection's socket for the answer to request `sequence` until `timeout` has passed
// on `clock`; a broken connection or the time running out is the error.
std::variant<Reply, ScreenCaptureError> awaitReply(xcb_connection_t* c, unsigned int sequence, const QElapsedTimer& clock,
                                                   std::chrono::milliseconds timeout)
{
    using Error = ScreenCaptureError;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout.count() - clock.elapsed());
    XcbAnswer answer = awaitXcbReply(c, sequence, {deadline, std::chrono::milliseconds(100)});
    switch (answer.end) {
    case XcbAnswer::End::answered: return Reply{std::move(answer.reply), std::move(answer.error)};
    case XcbAnswer::End::broken: return Error{Error::Kind::failed, QStringLiteral("X connection lost")};
    case XcbAnswer::End::late: break;
    }
    return Error{Error::Kind::timedOut, {}};
}

}  // namespace

// One connection to the X server and what its screen's pixels look like.
struct X11ScreenCapture::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    bool supported = false;
    QString visual;  // for the log line when unsupported
    bool msbFirst = false;
    int redShift = 16, greenShift = 8, blueShift = 0;
    // The drawing reported on the root (DAMAGE, raw rectangles): 0 until watched, or when the
    // server has no such extension.
    xcb_damage_damage_t damage = 0;
    std::uint8_t damageEvent = 0;

    ~Connection()
    {
        if (c) xcb_disconnect(c);
    }

    // Asks the server to report every drawing on the screen; false when it cannot.
    bool watchDrawing()
    {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_damage_id);
        if (!extension || !extension->present) return false;
        const XcbOwned<xcb_damage_query_version_reply_t> version{xcb_damage_query_version_reply(
            c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr)};
        if (!version) return false;
        damage = xcb_generate_id(c);
        damageEvent = std::uint8_t(extension->first_event + XCB_DAMAGE_NOTIFY);
        xcb_damage_create(c, damage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(c);
        return true;
    }

    // Takes the events received so far; whether any of them drew into the rectangle.
    bool drawnInto(int x, int y, int width, int height)
    {
        bool drawn = false;
        while (const XcbOwned<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            if (damage == 0 || (event->response_type & 0x7f) != damageEvent) continue;
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
            const xcb_rectangle_t& a = notify->area;
            drawn = drawn || (a.x < x + width && x < a.x + a.width && a.y < y + height && y < a.y + a.height);
        }
        return drawn;
    }

    static std::unique_ptr<Connection> open(const QString& displayName)
    {
        int screenNumber = 0;
        const QByteArray name = displayName.toLocal8Bit();
        xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
        if (!c || xcb_connection_has_error(c)) {
            if (c) xcb_disconnect(c);
            return nullptr;
        }
        auto connection = std::make_unique<Connection>();
        connection->c = c;
        if (!connection->describe(xcb_get_setup(c), screenNumber)) return nullptr;
        return connection;
    }

    // The root and its pixel format, from the server's setup; false when it has no such screen.
    bool describe(const xcb_setup_t* setup, int screenNumber)
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return false;
        const xcb_screen_t* screen = it.data;
        root = screen->root;
        msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        int bitsPerPixel = 0;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == screen->root_depth) bitsPerPixel = f.data->bits_per_pixel;
        const xcb_visualtype_t* visual = nullptr;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen->root_visual) {
                    visual = v.data;
                    break;
                }
        this->visual = QStringLiteral("depth %1, %2 bits per pixel").arg(screen->root_depth).arg(bitsPerPixel);
        if (visual && screen->root_depth == 24 && bitsPerPixel == 32 && visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
            redShift = maskShift(visual->red_mask);
            greenShift = maskShift(visual->green_mask);
            blueShift = maskShift(visual->blue_mask);
            supported = redShift >= 0 && greenShift >= 0 && blueShift >= 0;
        }
        return true;
    }

    // Copies one band of Z-pixmap rows into the image as 0xffRRGGBB.
    void convert(const std::uint8_t* data, int width, int rows, QImage& image, int firstRow) const
    {
        const bool plain = !msbFirst && redShift == 16 && greenShift == 8 && blueShift == 0 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
        for (int r = 0; r < rows; ++r) {
            auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(firstRow + r));
            const std::uint8_t* in = data + std::size_t(r) * std::size_t(width) * 4;
            if (plain) {
                std::memcpy(out, in, std::size_t(width) * 4);
                for (int x = 0; x < width; ++x) out[x] |= 0xff000000u;
                continue;
            }
            for (int x = 0; x < width; ++x, in += 4) {
                const std::uint32_t v = msbFirst ? (std::uint32_t(in[0]) << 24 | std::uint32_t(in[1]) << 16
                                                    | std::uint32_t(in[2]) << 8 | in[3])
                                                 : (std::uint32_t(in[3]) << 24 | std::uint32_t(in[2]) << 16
                                                    | std::uint32_t(in[1]) << 8 | in[0]);
                out[x] = 0xff000000u | ((v >> redShift) & 0xffu) << 16 | ((v >> greenShift) & 0xffu) << 8
                         | ((v >> blueShift) & 0xffu);
            }
        }
    }
};

std::unique_ptr<X11ScreenCapture> X11ScreenCapture::open(Options options, const Displays& displays)
{
    auto connection = Connection::open(options.displayName);
    if (!connection) return nullptr;
    return std::unique_ptr<X11ScreenCapture>(new X11ScreenCapture(std::move(options), displays, std::move(connection)));
}

std::unique_ptr<X11ScreenCapture> X11ScreenCapture::openOnFirstUse(Options options, const Displays& displays,
                                                                   xcb_connection_t* sameServer)
{
    if (!sameServer || xcb_connection_has_error(sameServer)) return nullptr;
    const QByteArray name = options.displayName.toLocal8Bit();
    char* host = nullptr;
    int display = 0, screenNumber = 0;
    const bool parsed = xcb_parse_display(name.isEmpty() ? nullptr : name.constData(), &host, &display, &screenNumber);
    std::free(host);
    if (!parsed) return nullptr;
    Connection described;
    if (!described.describe(xcb_get_setup(sameServer), screenNumber)) return nullptr;
    std::unique_ptr<X11ScreenCapture> capture(new X11ScreenCapture(std::move(options), displays, nullptr));
    capture->report(described);
    return capture;
}

X11ScreenCapture::X11ScreenCapture(Options options, const Displays& displays, std::unique_ptr<Connection> connection)
    : m_options(std::move(options)), m_displays(displays), m_connection(std::move(connection))
{
    if (m_connection) report(*m_connection);
}

void X11ScreenCapture::report(const Connection& connection)
{
    if (!connection.supported)
        Log::app().error(QStringLiteral("X 服务器的屏幕格式（%1）不受支持：无法截屏").arg(connection.visual));
}

X11ScreenCapture::~X11ScreenCapture() = default;

std::vector<ScreenCapture::Display> X11ScreenCapture::capturable() const { return ScreenCapture::capturableDisplays(m_displays); }

ScreenCapture::Task X11ScreenCapture::shareableContent(ContentCompletion completion)
{
    Task task;
    Content content{capturable()};
    m_queue.async([task, content = std::move(content), completion = std::move(completion)]() mutable {
        if (task.isCancelled()) return completion(ScreenCaptureError{ScreenCaptureError::Kind::cancelled, {}});
        completion(std::move(content));
    });
    return task;
}

ScreenCapture::Result<QImage> X11ScreenCapture::readRoot(int x, int y, int width, int height, const Task& task)
{
    using Error = ScreenCaptureError;
    if (width <= 0 || height <= 0) return Error{Error::Kind::failed, QStringLiteral("empty still")};
    if (!m_connection || xcb_connection_has_error(m_connection->c)) {
        // A connection that broke is replaced on the next request.
        auto again = Connection::open(m_options.displayName);
        if (!again) return Error{Error::Kind::failed, QStringLiteral("X server unreachable")};
        m_connection = std::move(again);
    }
    return grab(*m_connection, m_options, x, y, width, height, task);
}

ScreenCapture::Result<QImage> X11ScreenCapture::grab(Connection& conn, const Options& options, int x, int y, int width,
                                                     int height, const Task& task)
{
    using Error = ScreenCaptureError;
    if (width <= 0 || height <= 0) return Error{Error::Kind::failed, QStringLiteral("empty still")};
    if (!conn.supported) return Error{Error::Kind::failed, QStringLiteral("unsupported screen format: %1").arg(conn.visual)};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return Error{Error::Kind::failed, QStringLiteral("out of memory")};
    const int rowsPerBand = int(std::clamp<std::size_t>(options.bandBytes / (std::size_t(width) * 4), 1, std::size_t(height)));
    QElapsedTimer clock;
    clock.start();
    for (int row = 0; row < height; row += rowsPerBand) {
        if (task.isCancelled()) return Error{Error::Kind::cancelled, {}};
        const int rows = std::min(rowsPerBand, height - row);
        const xcb_get_image_cookie_t cookie = xcb_get_image(conn.c, XCB_IMAGE_FORMAT_Z_PIXMAP, conn.root, std::int16_t(x),
                                                            std::int16_t(y + row), std::uint16_t(width), std::uint16_t(rows),
                                                            ~0u);
        xcb_flush(conn.c);
        auto answer = awaitReply(conn.c, cookie.sequence, clock, options.timeout);
        if (auto* error = std::get_if<Error>(&answer)) return std::move(*error);
        Reply& answered = std::get<Reply>(answer);
        const XcbOwned<xcb_get_image_reply_t> reply{static_cast<xcb_get_image_reply_t*>(answered.reply.release())};
        if (answered.error)
            return Error{Error::Kind::failed, QStringLiteral("X error %1 reading the screen").arg(answered.error->error_code)};
        if (!reply) return Error{Error::Kind::failed, QStringLiteral("no image")};
        const int length = xcb_get_image_data_length(reply.get());
        if (reply->depth != 24 || length < 0 || std::size_t(length) < std::size_t(width) * std::size_t(rows) * 4)
            return Error{Error::Kind::failed, QStringLiteral("short image")};
        conn.convert(xcb_get_image_data(reply.get()), width, rows, image, row);
    }
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

ScreenCapture::Task X11ScreenCapture::still(StillRequest request, StillCompletion completion)
{
    Task task;
    std::optional<Display> display;
    for (const Display& d : capturable())
        if (d.displayID == request.displayID) display = d;
    const Point origin = m_displays.qtOrigin();
    m_queue.async([this, task, request, display, origin, completion = std::move(completion)] {
        using Error = ScreenCaptureError;
        if (task.isCancelled()) return completion(Error{Error::Kind::cancelled, {}});
        if (!display) return completion(Error{Error::Kind::displayGone, {}});
        if (request.pixelSize.isEmpty()) return completion(Error{Error::Kind::failed, QStringLiteral("empty still")});
        const double k = display->scale;
        Rect area = request.sourceRect ? request.sourceRect->offsetBy(display->frame.minX(), display->frame.minY())
                                       : display->frame;
        area = area.offsetBy(origin.x, origin.y);
        const int x = int(std::lround(area.minX() * k));
        const int y = int(std::lround(area.minY() * k));
        const int w = int(std::lround(area.width() * k));
        const int h = int(std::lround(area.height() * k));
        auto result = readRoot(x, y, w, h, task);
        if (auto* image = std::get_if<QImage>(&result); image && image->size() != request.pixelSize) {
            QImage scaled = image->scaled(request.pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
            scaled.setColorSpace(QColorSpace::SRgb);
            result = std::move(scaled);
        }
        completion(std::move(result));
    });
    return task;
}

// --- Streams ---------------------------------------------------------------------------------------

struct X11ScreenCapture::StreamState final : ScreenCapture::Stream {
    Options options;
    const Displays* displays = nullptr;
    StreamRequest request;
    std::shared_ptr<SerialQueue> queue;
    FrameHandler onFrame;
    StreamStopHandler onStop;
    // The root's pixels of the region.
    int x = 0, y = 0, width = 0, height = 0;
    Rect frame;  // the display's, top-left points, as at the start
    std::unique_ptr<Connection> connection;  // the frames queue only
    QImage last;
    // The last changed picture, while it waits: its region took more drawing right after it.
    std::optional<QImage> pending;
    // Changed pictures in a row held back because the region was still being drawn.
    int heldBack = 0;
    Task task;  // cancelled by stop(): a grab under way gives up between bands
    std::recursive_mutex delivery;
    bool stopped = false;

    void stop() override
    {
        task.cancel();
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
        if (std::exchange(stopped, true)) return;
        Log::capture().error(QStringLiteral("区域取屏已停止：%1").arg(error.description()));
        if (onStop) onStop(std::move(error));
    }
};

ScreenCapture::Result<std::shared_ptr<ScreenCapture::Stream>> X11ScreenCapture::startStream(StreamRequest request,
                                                                                            std::shared_ptr<SerialQueue> queue,
                                                                                            FrameHandler onFrame,
                                                                                            StreamStopHandler onStop)
{
    using Error = ScreenCaptureError;
    if (!queue || request.pixelSize.isEmpty() || request.sourceRect.isEmpty())
        return Error{Error::Kind::failed, QStringLiteral("empty stream")};
    std::optional<Display> display;
    for (const Display& d : capturable())
        if (d.displayID == request.displayID) display = d;
    if (!display) return Error{Error::Kind::displayGone, {}};
    auto stream = std::make_shared<StreamState>();
    stream->options = m_options;
    stream->displays = &m_displays;
    stream->frame = display->frame;
    const Point origin = m_displays.qtOrigin();
    const Rect area = request.sourceRect.offsetBy(display->frame.minX() + origin.x, display->frame.minY() + origin.y);
    const double k = display->scale;
    stream->x = int(std::lround(area.minX() * k));
    stream->y = int(std::lround(area.minY() * k));
    stream->width = int(std::lround(area.width() * k));
    stream->height = int(std::lround(area.height() * k));
    stream->request = std::move(request);
    stream->queue = std::move(queue);
    stream->onFrame = std::move(onFrame);
    stream->onStop = std::move(onStop);
    stream->queue->async([stream] { streamTick(stream); });
    return std::shared_ptr<Stream>(stream);
}

void X11ScreenCapture::streamTick(const std::shared_ptr<StreamState>& stream)
{
    using Error = ScreenCaptureError;
    if (stream->isStopped()) return;
    QElapsedTimer clock;
    clock.start();
    // The display must still be there, where it was.
    bool present = false;
    const auto displays = stream->displays->displays();
    if (!displays.empty()) {
        const double top = displays.front().frame.maxY();
        for (const auto& d : displays) {
            const Rect f = d.frame.standardized();
            present = present
                      || (d.number.value_or(0) == stream->request.displayID
                          && Rect(f.minX(), top - f.maxY(), f.width(), f.height()) == stream->frame);
        }
    }
    if (!present) return stream->end(Error{Error::Kind::displayGone, {}});
    if (!stream->connection || xcb_connection_has_error(stream->connection->c)) {
        if (stream->connection) return stream->end(Error{Error::Kind::failed, QStringLiteral("X connection lost")});
        stream->connection = Connection::open(stream->options.displayName);
        if (!stream->connection) return stream->end(Error{Error::Kind::failed, QStringLiteral("X server unreachable")});
        if (!stream->connection->supported)
            return stream->end(
                Error{Error::Kind::failed, QStringLiteral("unsupported screen format: %1").arg(stream->connection->visual)});
        stream->connection->watchDrawing();
    }
    Connection& conn = *stream->connection;
    conn.drawnInto(stream->x, stream->y, stream->width, stream->height);
    auto result = grab(*stream->connection, stream->options, stream->x, stream->y, stream->width, stream->height, stream->task);
    if (auto* error = std::get_if<Error>(&result)) {
        if (error->kind == Error::Kind::cancelled) return;
        return stream->end(std::move(*error));
    }
    QImage image = std::get<QImage>(std::move(result));
    if (stream->options.afterGrab) stream->options.afterGrab(image);
    if (image.size() != stream->request.pixelSize) {
        image = image.scaled(stream->request.pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
        image.setColorSpace(QColorSpace::SRgb);
    }
    // The system's streams deliver only changed pictures ...
    const bool changed = image != stream->last;
    // ... and only ones the applications finished drawing. A client's drawing is a run of
    // requests the server may break off to serve another one (a grab), the more so on a busy
    // computer: a terminal whose wheel turned may have moved its lines up and not yet drawn the
    // new ones below. Such a picture waits when the region takes more drawing in the moment
    // after it (a round trip a few milliseconds on brings the server's reports of it), and the
    // region is read again at once. The next changed picture decides: when it shows the waiting
    // one moved (a step of a scroll, which must not be lost between two far apart), the waiting
    // one is handed on before it; when it only finished drawing it in place, the waiting one is
    // dropped. A region drawn in place without pause (a film) still comes at every fourth grab.
    bool drawing = false;
    if (changed && conn.damage != 0) {
        std::this_thread::sleep_for(settleTime);
        const unsigned int sequence = xcb_get_input_focus(conn.c).sequence;
        xcb_flush(conn.c);
        QElapsedTimer roundTrip;
        roundTrip.start();
        auto answer = awaitReply(conn.c, sequence, roundTrip, stream->options.timeout);
        if (auto* error = std::get_if<Error>(&answer)) return stream->end(std::move(*error));
        drawing = conn.drawnInto(stream->x, stream->y, stream->width, stream->height);
    }
    std::vector<Frame> frames;
    if (changed) {
        if (std::optional<QImage> waiting = std::exchange(stream->pending, std::nullopt)) {
            if (movedBetween(*waiting, image)) {
                frames.push_back(Frame{std::move(*waiting)});
                stream->heldBack = 0;
            }
        }
        stream->last = image;
        if (drawing && stream->heldBack < maximumHeldBack) {
            ++stream->heldBack;
            stream->pending = std::move(image);
        } else {
            stream->heldBack = 0;
            frames.push_back(Frame{std::move(image)});
        }
    } else if (stream->pending) {
        // Read again unchanged: the waiting picture was finished after all.
        stream->heldBack = 0;
        frames.push_back(Frame{*std::exchange(stream->pending, std::nullopt)});
    } else {
        frames.push_back(Frame{QImage(), FrameStatus::idle});
    }
    {
        std::lock_guard guard(stream->delivery);
        if (stream->stopped) return;
        for (Frame& frame : frames)
            if (stream->onFrame) stream->onFrame(std::move(frame));
    }
    if (stream->pending) {
        if (!stream->isStopped()) stream->queue->async([stream] { streamTick(stream); });
        return;
    }
    // While the picture changes (a scroll), grabs come twice as often: the system's streams take
    // every picture the screen shows and pass them on at the interval, but a grab at the interval
    // alone sees a terminal scrolled by a wheel turned at speed in jumps longer than two frames
    // of it can overlap, the more so when the computer is busy and the timer comes late.
    auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(stream->request.minimumFrameInterval);
    if (changed) interval /= 2;
    const auto wait = std::max<qint64>(0, interval.count() - clock.elapsed());
    if (wait == 0)
        stream->queue->async([stream] { streamTick(stream); });
    else
        stream->queue->after(std::chrono::milliseconds(wait), [stream] { streamTick(stream); });
}
