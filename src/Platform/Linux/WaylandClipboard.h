#pragma once

#include "Platform/Linux/X11ClipboardReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The clipboard of a Wayland session through the compositor's data-control protocol
// (zwlr_data_control_manager_v1: wlroots compositors, KWin), over a connection of its own whose
// events a thread of its own reads: every change of the selection is heard, whoever made it and
// whichever window has the focus, and the contents are read and set without a window.
//
// Reads answer as the X11 clipboard reader's do (the same Source), so that the same pasteboard
// view serves both: each transfer is awaited at most `timeout`, and data longer than the caller's
// limit is refused (Wayland announces no size: the transfer stops at the limit).
class WaylandClipboard {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{1000};

    // Why open() answered none.
    enum class Missing { none, noCompositor, noDataControl };

    // Connects to `display` (what WAYLAND_DISPLAY names: a name in XDG_RUNTIME_DIR or a full path);
    // none, with the reason in `missing`, when no compositor answers or it offers no data-control.
    static std::unique_ptr<WaylandClipboard> open(const QString& display, Missing* missing = nullptr,
                                                  std::chrono::milliseconds timeout = defaultTimeout);
    ~WaylandClipboard();
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    // A change of the selection as the compositor told it: the MIME types offered (none when the
    // clipboard was cleared) and a read of that selection (what was read at once, then its owner
    // asked, as long as it still serves it). Called on the clipboard's own thread, in the order of
    // the changes.
    using ChangeHandler = std::function<void(const QStringList& types, std::shared_ptr<X11ClipboardReader::Source> contents)>;
    // Set before the first change that matters; changes before it are not reported.
    void setChangeHandler(ChangeHandler handler);
    // Each new selection's `types` (those it offers, up to `limit` bytes each) are read as soon as
    // the compositor tells of it, before the change is reported: a copy replaced a moment later is
    // still read whole, and a read of it waits for no owner. Not for an offer of `unlessOffered`
    // (the program's own, which this thread serves). Of each group in `images`, the first type the
    // offer has is read too, up to `imageLimit` bytes; an owner slow to hand over a picture leaves
    // that one to a read that asks for it, the rest of the copy still read. Set before the first
    // change.
    void setPrefetch(const QStringList& types, qsizetype limit, const QString& unlessOffered = {},
                     const QList<QStringList>& images = {}, qsizetype imageLimit = 0);

    // One read of the selection as it is now (the offer the last change made).
    std::unique_ptr<X11ClipboardReader::Source> read();

    // Makes the program the selection's owner with these flavours (MIME type and bytes, in order),
    // served from the clipboard's own thread until another owner replaces it. False when the
    // connection is broken.
    bool write(std::vector<std::pair<QString, QByteArray>> flavours);

    // Whether the connection to the compositor still holds.
    bool connected() const;

    struct State;

private:
    explicit WaylandClipboard(std::shared_ptr<State> state);
    std::shared_ptr<State> d;
};
