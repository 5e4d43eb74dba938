#pragma once

#include "Base/ObserverList.h"
#include "Platform/PasteboardItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// A pasteboard: a list of items and a change count that moves once for every change of the
// contents, whoever made it. Reads and writes belong on the main thread unless an implementation
// says otherwise; changeCount() may be read on any thread.
class Pasteboard {
public:
    // The installed host's, as Host::current().pasteboard() is, for code that uses this facility only.
    static Pasteboard& current();
    // The same, shared with its owner (Host::current().sharedPasteboard()).
    static std::shared_ptr<Pasteboard> currentShared();

    // The name of the system-wide pasteboard that copy and paste use.
    static const QString generalName;

    virtual ~Pasteboard();

    virtual QString name() const = 0;
    virtual std::int64_t changeCount() const = 0;
    // Every type offered by any item, each once, in the order of the items.
    virtual QStringList types() const = 0;
    virtual std::vector<PasteboardItem> items() const = 0;
    // How many items there are (an implementation may answer without fetching their flavours).
    virtual std::size_t itemCount() const { return items().size(); }
    // Replaces the whole contents with `items` in one step. Returns the new change count, or
    // nullopt when the write failed; a failed write leaves the contents and the count alone.
    virtual std::optional<std::int64_t> write(const std::vector<PasteboardItem>& items) = 0;

    // The data of `type` on the first item that holds it, so every listed type can be read (an
    // implementation may fetch only that flavour).
    virtual std::optional<QByteArray> data(const QString& type) const;
    // The text of `type` on the first item that holds it.
    std::optional<QString> string(const QString& type = PasteboardType::string) const;
    // The file URLs of every item that carries one, in item order.
    virtual std::vector<QUrl> fileURLs() const;

    // The data of `type` on the first item when it is at most `maxBytes` long; larger data is
    // refused (`tooLarge`, no data). A pasteboard that learns the size before the transfer (another
    // program's X11 clipboard) never transfers what it refuses.
    struct BoundedData {
        std::optional<QByteArray> data;
        bool tooLarge = false;
    };
    virtual BoundedData boundedData(const QString& type, qsizetype maxBytes) const;

    // Whether other programs' changes are reported (the X11 clipboard reports each one): change
    // observers then hear of every change that the program did not make itself, on the main thread,
    // after changeCount() has moved. Elsewhere nobody is told and the count must be polled.
    virtual bool reportsChanges() const { return false; }
    // Whether those reports come only while one of the program's windows has the focus (a Wayland
    // compositor without data-control tells a program the clipboard only then): a copy made while
    // none has it is heard, if at all, when one gets it, and only the last of several.
    virtual bool reportsChangesOnlyWhileFocused() const { return false; }
    virtual Subscription addChangeObserver(std::function<void()> observer);

    // Reading off the main thread, where the owner of the contents is another program that may
    // answer late or never (the X11 clipboard): runs `work` on a thread of the pasteboard's own with
    // a read-only view of the contents as they are then. The view's reads never wait for the main
    // thread; each answer it waits for is bounded in time, and once one times out the rest answer
    // nothing and readTimedOut() is true. Returns false, and `work` never runs, where the pasteboard
    // offers no such reading: read it on the main thread then.
    virtual bool readInBackground(std::function<void(const Pasteboard& contents)> work);
    // On a view given to background work: whether a read gave up waiting for the owner, so that
    // what was read is incomplete.
    virtual bool readTimedOut() const { return false; }
    // On a view given to background work: whether it holds the contents as they were at its change
    // (read as soon as the change was heard), so that a later change leaves what it answers whole.
    virtual bool holdsItsChange() const { return false; }
};
