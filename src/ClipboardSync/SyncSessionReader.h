#pragma once

#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/SyncConnection.h"
#include "ClipboardSync/SyncFlow.h"

#include <functional>
#include <memory>
#include <optional>

// The reader of one session: reads one sealed packet at a time (each within `readSeconds`), decodes
// it and hands the frame to the main thread (or to the queue's own handler, when it takes it); the
// next read starts only once that handling is done,
// so frames are handled one after another in arrival order. A handler that answers false holds the
// reader until it calls the resume function it was given (once, from any thread). A failed or timed-out read, a packet
// that is not a frame or a closed connection ends it: the connection is closed and `ended` runs
// once on the main thread. Cancelling it ends it silently.
class SyncSessionReader final : public SyncFlow {
public:
    static constexpr double readSeconds = 60.0;

    // True: read on at once; false: `resume` will be called when the reader may read on.
    using FrameHandler = std::function<bool(const SyncFrame& frame, std::function<void()> resume)>;
    // Takes the frames that need nothing of the main thread (file chunks for a waiting pull) on the
    // network queue itself: an answer as FrameHandler's, or none to hand the frame to the main
    // thread. Either way the next read waits until the frame has been handled, so the order holds.
    using QueueFrameHandler = std::function<std::optional<bool>(const SyncFrame& frame, const std::function<void()>& resume)>;
    SyncSessionReader(SyncNetQueue& queue, std::shared_ptr<SyncConnection> connection, FrameHandler onFrame,
                      std::function<void()> ended, QueueFrameHandler onQueueFrame = {});
    void run();

private:
    void readNext();
    void end();

    std::shared_ptr<SyncConnection> m_connection;
    FrameHandler m_onFrame;
    std::function<void()> m_ended;
    QueueFrameHandler m_onQueueFrame;
};
