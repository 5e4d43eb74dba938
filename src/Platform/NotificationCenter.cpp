#include "Platform/NotificationCenter.h"

#include "Base/SerialQueue.h"

struct NotificationCenter::Lists {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<ObserverList<>>> byName;

    std::shared_ptr<ObserverList<>> list(const QString& name)
    {
        std::lock_guard guard(mutex);
        auto& slot = byName[name];
        if (!slot) slot = std::make_shared<ObserverList<>>();
        return slot;
    }
};

NotificationCenter::NotificationCenter() : m_lists(std::make_shared<Lists>()) { }
NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::post(const QString& name)
{
    auto deliver = [weak = std::weak_ptr<Lists>(m_lists), name] {
        if (const auto lists = weak.lock()) lists->list(name)->notify();
    };
    if (MainQueue::isCurrent())
        deliver();
    else
        MainQueue::async(std::move(deliver));
}

Subscription NotificationCenter::addObserver(const QString& name, std::function<void()> observer)
{
    return m_lists->list(name)->add(std::move(observer));
}
