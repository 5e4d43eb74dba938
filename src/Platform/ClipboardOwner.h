#pragma once

#include <QString>

#include <functional>
#include <optional>

// Who put the general clipboard's contents there, where the window system tells (the X11
// clipboard's owner window); one per host (Host::service). Where nobody set `ask`, the window
// system cannot tell, and the application in front stands for the source of a copy.
struct ClipboardOwner {
    struct Answer {
        bool told = false;
        // The owner's application; none when the owner names none (a command-line tool's hidden window).
        std::optional<QString> bundleIdentifier;
    };
    std::function<Answer()> ask;  // main thread
    Answer current() const { return ask ? ask() : Answer{}; }
};
