#include "Shared/CaptureClipboard.h"

#include "Base/SerialQueue.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Pasteboard.h"
#include "Platform/SystemEvents.h"

CaptureClipboard::CaptureClipboard(std::shared_ptr<Pasteboard> pasteboard)
    : pasteboard(pasteboard), tracker(Tracker::make(pasteboard))
{
}

CaptureClipboard CaptureClipboard::general()
{
    // The general one is the host's one service of this type; others are made directly.
    return *HostServices::current().service<CaptureClipboard>(
        [] { return std::make_shared<CaptureClipboard>(Pasteboard::currentShared()); });
}

bool CaptureClipboard::copy(const QByteArray& png) const
{
    // The item is complete before the pasteboard is touched, and the contents are replaced in one
    // step: a refused item or a failed write leaves the user's clipboard as it was.
    PasteboardItem item;
    if (!item.setData(png, PasteboardType::png)) return false;
    const auto changeCount = pasteboard->write({item});
    if (!changeCount) return false;
    tracker->markCopied(*changeCount);
    return true;
}

std::shared_ptr<CaptureClipboard::Tracker> CaptureClipboard::Tracker::make(std::shared_ptr<Pasteboard> pasteboard)
{
    return std::shared_ptr<Tracker>(new Tracker(std::move(pasteboard), currentScheduler(), SystemEvents::current()));
}

CaptureClipboard::Tracker::Tracker(std::shared_ptr<Pasteboard> pasteboard, Scheduler& scheduler, SystemEvents& events)
    : m_pasteboard(std::move(pasteboard)), m_scheduler(scheduler), m_events(events)
{
}

CaptureClipboard::Tracker::~Tracker()
{
    if (m_timer) m_scheduler.cancel(*m_timer);
}

bool CaptureClipboard::Tracker::watchesGeneralPasteboard() const { return m_pasteboard->name() == Pasteboard::generalName; }

void CaptureClipboard::Tracker::markCopied(std::int64_t changeCount)
{
    m_copiedChangeCount.write(changeCount);
    if (!watchesGeneralPasteboard()) return;
    if (MainQueue::isCurrent()) {
        installObservers();
        scheduleTimer();
        return;
    }
    MainQueue::async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->installObservers();
            self->scheduleTimer();
        }
    });
}

void CaptureClipboard::Tracker::refreshIfNeeded()
{
    if (!MainQueue::isCurrent()) return;
    const auto mark = m_copiedChangeCount.read();
    if (!mark || *mark == m_pasteboard->changeCount()) return;
    dropMark();
}

bool CaptureClipboard::Tracker::containsScreenshot()
{
    const auto mark = m_copiedChangeCount.read();
    if (!mark) return false;
    if (!MainQueue::isCurrent()) return true;
    if (*mark == m_pasteboard->changeCount()) return true;
    dropMark();
    return false;
}

void CaptureClipboard::Tracker::dropMark()
{
    m_copiedChangeCount.write(std::nullopt);
    invalidateTimer();
}

void CaptureClipboard::Tracker::scheduleTimer()
{
    if (!MainQueue::isCurrent() || isPaused() || !m_copiedChangeCount.read()) return;
    invalidateTimer();
    // Where every change is reported, the report that ends the screenshot's stay is enough.
    if (m_pasteboard->reportsChanges()) {
        m_changeReports = m_pasteboard->addChangeObserver([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->refreshIfNeeded();
        });
        return;
    }
    armTimer();
}

void CaptureClipboard::Tracker::armTimer()
{
    const std::uint64_t generation = m_timerGeneration;
    auto fire = [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || self->m_timerGeneration != generation) return;
        self->m_timer.reset();
        self->refreshIfNeeded();
        // Repeats until a check drops the mark or the tracker pauses (either invalidates it).
        if (self->m_timerGeneration == generation) self->armTimer();
    };
    m_timer = m_scheduler.schedule(checkInterval, [fire] {
        if (MainQueue::isCurrent())
            fire();
        else
            MainQueue::async(fire);
    });
}

void CaptureClipboard::Tracker::invalidateTimer()
{
    ++m_timerGeneration;
    if (m_timer) m_scheduler.cancel(*m_timer);
    m_timer.reset();
    m_changeReports.cancel();
}

void CaptureClipboard::Tracker::installObservers()
{
    if (m_observer) return;
    m_observer = m_events.addObserver([weak = weak_from_this()](SystemEvent event) {
        if (auto self = weak.lock()) self->systemEventArrived(event);
    });
}

void CaptureClipboard::Tracker::systemEventArrived(SystemEvent event)
{
    switch (m_pause.apply(event)) {
    case SystemPauseState::Change::paused: invalidateTimer(); break;
    case SystemPauseState::Change::resumed:
        refreshIfNeeded();
        scheduleTimer();
        break;
    case SystemPauseState::Change::none: break;
    }
}
