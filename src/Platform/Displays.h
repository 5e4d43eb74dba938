#pragma once

#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Platform/ListedDisplay.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The window system's displays, as it lists them: the first is the primary display, whose frame
// starts at the origin; frames are in the window system's coordinates (origin at the bottom-left
// corner of the primary display, y growing upwards).
class Displays {
public:
    // The installed host's, as Host::current().displays() is, for code that uses this facility only.
    static Displays& current();

    // A display as the window system lists it (Platform/ListedDisplay.h).
    using Display = ::ListedDisplay;

    virtual ~Displays() = default;

    // Every display, primary first; empty when there is none.
    virtual std::vector<Display> displays() const = 0;
    // The display of the key window (the main display), absent when no window has the focus.
    virtual std::optional<Display> mainDisplay() const = 0;
    // Where the primary display's top-left corner lies in Qt's global coordinates, in which the
    // program's own windows are placed.
    virtual Point qtOrigin() const = 0;

    // Observers run after the list of displays or one of them changed, on the thread that saw the
    // change.
    using Observer = std::function<void()>;
    [[nodiscard]] Subscription addObserver(Observer observer) { return m_observers.add(std::move(observer)); }

protected:
    // Runs the observers, outside any lock.
    void notifyObservers() { m_observers.notify(); }

private:
    ObserverList<> m_observers;
};
