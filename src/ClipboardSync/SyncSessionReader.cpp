#include "ClipboardSync/SyncSessionReader.h"

#include "Base/SerialQueue.h"

#include <utility>

SyncSessionReader::SyncSessionReader(SyncNetQueue& queue, std::shared_ptr<SyncConnection> connection, FrameHandler onFrame,
                                     std::function<void()> ended, QueueFrameHandler onQueueFrame)
    : SyncFlow(queue), m_connection(std::move(connection)), m_onFrame(std::move(onFrame)), m_ended(std::move(ended)),
      m_onQueueFrame(std::move(onQueueFrame))
{
}

void SyncSessionReader::run()
{
    std::weak_ptr<SyncFlow> weak = weak_from_this();
    queue().async([weak] {
        if (auto self = std::static_pointer_cast<SyncSessionReader>(weak.lock()); self && !self->isCancelled()) self->readNext();
    });
}

void SyncSessionReader::readNext()
{
    using Received = SyncExpected<QByteArray, SyncConnection::ConnectionError>;
    m_connection->receiveRawPacket(true, readSeconds, wait<Received>(std::nullopt, [this](std::optional<Received> packet) {
                                       if (!packet || !packet->ok()) {
                                           end();
                                           return;
                                       }
                                       auto frame = SyncFrame::decode(packet->value());
                                       if (!frame) {
                                           end();
                                           return;
                                       }
                                       std::weak_ptr<SyncFlow> weak = weak_from_this();
                                       auto resume = [weak] {
                                           auto self = std::static_pointer_cast<SyncSessionReader>(weak.lock());
                                           if (!self) return;
                                           self->queue().async([weak] {
                                               auto reader = std::static_pointer_cast<SyncSessionReader>(weak.lock());
                                               if (reader && !reader->isCancelled()) reader->readNext();
                                           });
                                       };
                                       if (m_onQueueFrame) {
                                           if (const std::optional<bool> readOn = m_onQueueFrame(frame.value(), resume)) {
                                               if (*readOn) readNext();
                                               return;
                                           }
                                       }
                                       onMain<bool>(
                                           [this, frame = std::move(frame.value()), resume = std::move(resume)] {
                                               return m_onFrame ? m_onFrame(frame, resume) : true;
                                           },
                                           [this](bool readOn) {
                                               if (readOn) readNext();
                                           });
                                   }));
}

void SyncSessionReader::end()
{
    m_connection->close();
    std::weak_ptr<SyncFlow> weak = weak_from_this();
    MainQueue::async([weak] {
        auto self = std::static_pointer_cast<SyncSessionReader>(weak.lock());
        if (!self || self->isCancelled()) return;
        if (auto ended = std::exchange(self->m_ended, nullptr)) ended();
    });
}
