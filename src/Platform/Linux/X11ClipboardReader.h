#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class Pasteboard;

// Reads the X11 CLIPBOARD selection of other programs over an X connection of its own, on the
// calling thread and never through the main thread. Each answer the owner owes (a conversion, an
// incremental chunk) is awaited at most `timeout`; data whose announced size (the property's length
// or the incremental transfer's size) exceeds the caller's limit is refused before it is transferred.
// One read at a time: a Read holds the reader until it is destroyed.
class X11ClipboardReader {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{1000};

    // Connects to `displayName` (the DISPLAY form); none when no server answers.
    static std::unique_ptr<X11ClipboardReader> open(const QString& displayName,
                                                    std::chrono::milliseconds timeout = defaultTimeout);
    ~X11ClipboardReader();
    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;

    // Whether the server tells clients of every change of a selection's owner (the XFIXES extension).
    bool serverReportsOwnerChanges() const { return m_xfixes; }

    // One flavour as the owner gave it: the bytes and the name of their type ("UTF8_STRING",
    // "STRING", "image/png", …). `tooLarge` with no bytes when its announced size exceeded the limit.
    struct Data {
        QByteArray bytes;
        QString type;
        bool tooLarge = false;
    };

    // What one read of the clipboard answers, whatever carries it.
    class Source {
    public:
        virtual ~Source() = default;
        // Whether another client owns the clipboard (at the start of the read).
        virtual bool hasOwner() const = 0;
        // The names of the targets the owner offers; none when it refuses, fails or times out.
        virtual std::optional<QStringList> targets() = 0;
        // The target converted, at most `maxBytes` long; none when the owner refuses it, fails or
        // times out.
        virtual std::optional<Data> convert(const QString& target, qsizetype maxBytes) = 0;
        // Whether a request went unanswered within the time-out (logged once): every later
        // request answers none at once, and what was read belongs to no complete copy.
        virtual bool timedOut() const = 0;
    };

    // One read of the clipboard as it is now, from a requestor window of its own.
    class Read final : public Source {
    public:
        ~Read() override;
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;

        bool hasOwner() const override;
        std::optional<QStringList> targets() override;
        std::optional<Data> convert(const QString& target, qsizetype maxBytes) override;
        bool timedOut() const override;
        // The window that owned the clipboard as the read began (0: none).
        std::uint32_t ownerWindow() const;

    private:
        friend class X11ClipboardReader;
        struct State;
        explicit Read(std::unique_ptr<State> state);
        std::unique_ptr<State> d;
    };

    // Starts a read; waits for the one in progress on another thread to end first. None when the
    // connection is broken.
    std::unique_ptr<Read> read();

private:
    struct State;
    explicit X11ClipboardReader(std::shared_ptr<State> state);
    std::shared_ptr<State> d;
    bool m_xfixes = false;
};

// The clipboard as the pasteboard of a background read sees it, made of what `read` answers (the
// same as readX11Clipboard gives for a read of the reader). Its change count is what `changeCount`
// answers (0 without one).
std::unique_ptr<Pasteboard> x11ClipboardContents(std::shared_ptr<X11ClipboardReader::Source> read,
                                                 std::function<std::int64_t()> changeCount = {});
