#pragma once

#include "Platform/Linux/X11ClipboardReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

// Hears every change of the X11 CLIPBOARD selection's owner (the XFIXES extension) over a
// connection of its own, and reads each new owner's contents at once on a thread of its own, before
// anything else runs: a copy replaced a moment later by the next is still read whole, however busy
// the main thread is. The reads go through the clipboard reader, bounded in time as its reads are.
class X11ClipboardWatch {
public:
    // The flavours read at each change: each of `types` the owner offers, at most `limit` bytes, and
    // of each group in `images` the first type it offers, at most `imageLimit` bytes. A picture that
    // its owner is slow to hand over is left unread; the rest of the copy stands.
    struct Flavours {
        QStringList types;
        qsizetype limit = 0;
        QList<QStringList> images;
        qsizetype imageLimit = 0;
    };
    // The flavours a copy is recorded from (text in every form, rich text, URL lists, the markers
    // that keep it out of history, and a picture: a GIF, and PNG or else TIFF, as the history takes
    // them), at most what the history keeps of text and of a picture.
    static Flavours recorded();

    // What one change left on the clipboard, as it was read then: answers as a read of the reader
    // does, from what it holds (a flavour not read then answers none).
    using Contents = std::shared_ptr<X11ClipboardReader::Source>;
    // Called on the watch's thread, in the order of the changes, with the window that owned the
    // clipboard then (0: none). Changes made by windows that `isOwn` names (the program's own), and
    // changes already replaced when their turn came, are not reported.
    using ChangeHandler = std::function<void(Contents contents, std::uint32_t owner)>;

    // Connects to `displayName` and starts hearing changes; none when no server answers or it has no
    // XFIXES. Every change after this returns is heard.
    static std::unique_ptr<X11ClipboardWatch> start(const QString& displayName, std::shared_ptr<X11ClipboardReader> reader,
                                                    Flavours flavours, std::function<bool(std::uint32_t window)> isOwn,
                                                    ChangeHandler handler);
    ~X11ClipboardWatch();
    X11ClipboardWatch(const X11ClipboardWatch&) = delete;
    X11ClipboardWatch& operator=(const X11ClipboardWatch&) = delete;

    // Reads `flavours` of `read` now and holds them: the targets first, then each flavour in turn.
    // A read that times out before the pictures holds as timed out.
    static Contents hold(X11ClipboardReader::Source& read, const Flavours& flavours);

    struct State;

private:
    explicit X11ClipboardWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
};
