#include "Capture/FrozenScreen.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Platform/HostServices.h"
#include "Platform/ScreenCapture.h"
#include "Shared/Localization.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

QString FrozenScreen::CaptureError::description() const { return L("显示器已更改，请重新截图。"); }

namespace {

// The Dock bar reads of one host. A read runs on a pool thread and asks the host's accessibility
// and permissions, so the host's table lets it go before those facilities: a read under way is
// waited for, and one that has not begun by then does nothing.
class FrozenScreenDockReads {
public:
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        bool ended = false;
    };

    FrozenScreenDockReads() = default;
    FrozenScreenDockReads(const FrozenScreenDockReads&) = delete;
    FrozenScreenDockReads& operator=(const FrozenScreenDockReads&) = delete;
    ~FrozenScreenDockReads()
    {
        std::unique_lock lock(m_state->mutex);
        m_state->ended = true;
        m_state->idle.wait(lock, [&] { return m_state->running == 0; });
    }

    // The read, or nothing once the host has ended.
    static std::optional<Rect> read(State& state, std::int32_t pid)
    {
        {
            std::lock_guard guard(state.mutex);
            if (state.ended) return std::nullopt;
            ++state.running;
        }
        std::optional<Rect> bar = CaptureWindowSnapshot::fetchDockBarRect(pid);
        {
            std::lock_guard guard(state.mutex);
            --state.running;
        }
        state.idle.notify_all();
        return bar;
    }

    // Shared with the reads, which may begin after this table has gone.
    const std::shared_ptr<State>& state() const { return m_state; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// One run of captureAll, kept alive by the callbacks that still have to come; its fields are
// touched on the main thread only.
struct FrozenScreenRun : std::enable_shared_from_this<FrozenScreenRun> {
    std::set<std::uint32_t> excluded;
    QPointer<const QObject> owner;
    bool hasOwner = false;
    FrozenScreen::Completion completion;

    CaptureWindowSnapshot::RawWindows raw;
    std::vector<ScreenGeometry::Screen> screens;
    std::vector<Rect> allScreens;
    bool noScreens = false;

    ScreenCapture::Task content;
    std::vector<ScreenCapture::Task> stills;
    int outstanding = 0;
    bool allStarted = false;
    std::optional<FrozenScreen::Failure> failure;

    struct Collected {
        std::size_t screen = 0;
        Rect appKitFrame;
        CaptureImage photo;
    };
    std::vector<Collected> collected;  // in completion order

    bool dockDone = false;
    std::optional<Rect> dockBar;
    bool finished = false;

    void start()
    {
        auto self = shared_from_this();
        ScreenCapture& capture = ScreenCapture::current();
        content = capture.shareableContent([self](ScreenCapture::Result<ScreenCapture::Content> result) {
            MainQueue::async([self, result = std::move(result)]() mutable { self->onContent(std::move(result)); });
        });
        // While the content query runs: the window list and the displays.
        raw = CaptureWindowSnapshot::rawWindows();
        screens = ScreenGeometry::screens();
        if (screens.empty()) {
            // The query is cancelled and awaited; its outcome is dropped.
            noScreens = true;
            content.cancel();
            return;
        }
        for (const auto& s : screens) allScreens.push_back(s.frame);
        if (raw.dockPID) {
            const std::int32_t pid = *raw.dockPID;
            std::shared_ptr<FrozenScreenDockReads::State>
                reads = HostServices::current().service<FrozenScreenDockReads>()->state();
            QThreadPool::globalInstance()->start([self, pid, reads]() mutable {
                std::optional<Rect> bar = FrozenScreenDockReads::read(*reads, pid);
                // The run is let go on the main thread.
                MainQueue::async([self = std::move(self), bar] {
                    self->dockBar = bar;
                    self->dockDone = true;
                    self->finishIfDone();
                });
            });
        } else {
            dockDone = true;
        }
    }

    void onContent(ScreenCapture::Result<ScreenCapture::Content> result)
    {
        if (noScreens) return deliver(FrozenScreen::CaptureError{});
        if (auto* error = std::get_if<ScreenCaptureError>(&result)) return deliver(*error);
        const auto& displays = std::get<ScreenCapture::Content>(result).displays;
        ScreenCapture& capture = ScreenCapture::current();
        auto self = shared_from_this();
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const ScreenGeometry::Screen& screen = screens[i];
            const ScreenCapture::Display* display = nullptr;
            for (const auto& d : displays)
                if (d.displayID == screen.id) display = &d;
            if (!display) {
                fail(FrozenScreen::CaptureError{});
                break;
            }
            const Rect appKit = ScreenGeometry::appKitRect(screen.frame);
            ScreenCapture::StillRequest request;
            request.displayID = screen.id;
            request.pixelSize = QSize(int(std::round(display->scale * appKit.width())),
                                      int(std::round(display->scale * appKit.height())));
            ++outstanding;
            stills.push_back(capture.still(request, [self, i, appKit](ScreenCapture::Result<QImage> still) {
                MainQueue::async(
                    [self, i, appKit, still = std::move(still)]() mutable { self->onStill(i, appKit, std::move(still)); });
            }));
        }
        allStarted = true;
        finishIfDone();
    }

    void onStill(std::size_t screen, Rect appKit, ScreenCapture::Result<QImage> still)
    {
        --outstanding;
        if (!failure) {
            if (auto* error = std::get_if<ScreenCaptureError>(&still))
                fail(*error);
            else
                collected.push_back({screen, appKit, CaptureImage{std::get<QImage>(std::move(still)), appKit.size}});
        }
        finishIfDone();
    }

    // The first error ends the capture; the stills under way are cancelled and awaited first.
    void fail(FrozenScreen::Failure why)
    {
        if (failure) return;
        failure = std::move(why);
        for (auto& task : stills) task.cancel();
    }

    void finishIfDone()
    {
        if (finished || !allStarted || outstanding > 0) return;
        if (failure) return deliver(*failure);
        if (!dockDone) return;
        std::vector<FrozenScreen> list;
        const std::int32_t ownPID = std::int32_t(QCoreApplication::applicationPid());
        for (auto& c : collected) {
            const ScreenGeometry::Screen& screen = screens[c.screen];
            FrozenScreen frozen;
            frozen.frame = c.appKitFrame;
            frozen.photo = std::move(c.photo);
            frozen.windowTargets = CaptureWindowSnapshot::targets(raw.windows, screen.frame, allScreens, excluded, ownPID,
                                                                  dockBar);
            for (const auto& t : frozen.windowTargets) frozen.windowRects.push_back(t.localRect);
            frozen.axFrame = screen.frame;
            frozen.displayID = screen.id;
            list.push_back(std::move(frozen));
        }
        deliver(std::move(list));
    }

    void deliver(FrozenScreen::Result result)
    {
        if (finished) return;
        finished = true;
        if (auto* failed = std::get_if<FrozenScreen::Failure>(&result)) {
            if (auto* error = std::get_if<ScreenCaptureError>(failed)) Log::capture().notice(error->description());
        }
        if (hasOwner && !owner) return;
        auto done = std::move(completion);
        if (done) done(std::move(result));
    }
};

}  // namespace

void FrozenScreen::captureAll(std::set<std::uint32_t> excludingWindowIDs, const QObject* owner, Completion completion)
{
    auto run = std::make_shared<FrozenScreenRun>();
    run->excluded = std::move(excludingWindowIDs);
    run->owner = owner;
    run->hasOwner = owner != nullptr;
    run->completion = std::move(completion);
    run->start();
}
