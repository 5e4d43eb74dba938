#pragma once

#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// One running instance per user. The first launch holds a lock file in the user's runtime folder
// and listens on a Unix-domain socket beside it; a later launch hands its argument list over that socket
// and ends once the first has acknowledged it. A lock left by a process that is gone is taken over.
//
// The message is a 4-byte big-endian length followed by a JSON array of strings, at most 64 KiB;
// only a peer of the same user is heard. What it carries is never run: it only asks the running
// instance to come forward. Main thread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        primary,  // this process is the instance; it now listens
        forwarded,  // another instance runs and acknowledged the arguments
        noAnswer,  // another instance holds the lock but did not answer in time
        failed,  // the runtime folder cannot be used
    };

    static constexpr qsizetype maxMessage = 64 * 1024;
    // A lock file holds a process number, a program name, a host name and a boot id.
    static constexpr qint64 maxLockFile = 4096;

    // Moves what lies at `path` aside (to "<path>.<ms>.moved-aside") when it is no lock file: a
    // FIFO, a link, a folder, a file too large or one whose text is no lock's and that no process
    // holds. Answers the line to log when it did (or failed to), absent when it left it.
    static std::optional<QString> moveAsideUnlessALock(const QString& path);

    // The user's runtime folder when it is the user's own with mode 0700; absent otherwise.
    static std::optional<QString> runtimeFolder();

    // Uses "Tovrane/" under `runtimeFolder`.
    explicit SingleInstance(const QString& runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or hands `arguments` to the instance that holds it, waiting at most
    // `timeoutMs` for its acknowledgement.
    Outcome acquire(const QStringList& arguments, int timeoutMs = 2000);

    // Called with the argument list of each later launch (main thread).
    std::function<void(const QStringList&)> onReopen;

    // The message for `arguments`.
    static QByteArray encode(const QStringList& arguments);
    // The argument list in a complete message body (without the length), or absent.
    static std::optional<QStringList> decode(const QByteArray& body);

    QString folder() const { return m_folder; }
    QString socketPath() const;
    QString error() const { return m_error; }

private:
    class Peer;

    bool listen();
    void accept();
    void readFrom(Peer* peer);
    // Closes the peer's connection; the peer goes away once control is back in the event loop.
    static void drop(Peer* peer);
    // Hands `message` to the instance listening at the socket and reads its acknowledgement; false
    // when nothing listens there yet. Sets `answered` when the instance acknowledged.
    bool handOver(const QByteArray& message, const QDeadlineTimer& deadline, bool* answered) const;

    QString m_folder;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    int m_listener = -1;
    QSocketNotifier* m_listening = nullptr;
};
