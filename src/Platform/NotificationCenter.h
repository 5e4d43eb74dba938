#pragma once

#include "Base/ObserverList.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

// The program's own notifications by name: posted from any thread, delivered on the main thread to
// the observers of that name. One per host: Host::current().services().service<NotificationCenter>().
class NotificationCenter {
public:
    // Asks for the file search panel (posted by the settings window's file search page).
    static inline const QString openFileSearch = QStringLiteral("Tovrane.openFileSearch");

    NotificationCenter();
    ~NotificationCenter();

    // Delivers `name` to its observers on the main thread (at once when posted there).
    void post(const QString& name);
    // Called on the main thread with each posting of `name` while the subscription lives.
    [[nodiscard]] Subscription addObserver(const QString& name, std::function<void()> observer);

private:
    struct Lists;
    std::shared_ptr<Lists> m_lists;
};
