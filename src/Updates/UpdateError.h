#pragma once

#include <QString>

#include <utility>
#include <variant>

// The updater's own failures, each with the text the user sees.
class UpdateError {
public:
    enum class Kind {
        server,
        notWritable,
        tool,
        invalidResponse,
        corrupted,
        oversized,
        digestMismatch,
        noApp,
        signature,
        outwardLink,
        setIdBit,
        specialFile,
        wrongApp,
    };

    // An HTTP status, 0 when there was no HTTP response.
    static UpdateError server(int status) { return UpdateError(Kind::server, status, {}); }
    // The folder that holds the program.
    static UpdateError notWritable(QString path) { return UpdateError(Kind::notWritable, 0, std::move(path)); }
    // The failed tool's name.
    static UpdateError tool(QString name) { return UpdateError(Kind::tool, 0, std::move(name)); }
    static UpdateError invalidResponse() { return UpdateError(Kind::invalidResponse, 0, {}); }
    // The download is shorter than announced.
    static UpdateError corrupted() { return UpdateError(Kind::corrupted, 0, {}); }
    // The download is larger than the update information declares (or the server announces more).
    static UpdateError oversized() { return UpdateError(Kind::oversized, 0, {}); }
    // The download's SHA-256 differs from the one the update information gives.
    static UpdateError digestMismatch() { return UpdateError(Kind::digestMismatch, 0, {}); }
    static UpdateError noApp() { return UpdateError(Kind::noApp, 0, {}); }
    static UpdateError signature() { return UpdateError(Kind::signature, 0, {}); }
    // What the package holds, though signed: a link that points outside it, a file with the
    // set-user-ID or set-group-ID bit, a device, pipe or socket.
    static UpdateError outwardLink() { return UpdateError(Kind::outwardLink, 0, {}); }
    static UpdateError setIdBit() { return UpdateError(Kind::setIdBit, 0, {}); }
    static UpdateError specialFile() { return UpdateError(Kind::specialFile, 0, {}); }
    static UpdateError wrongApp() { return UpdateError(Kind::wrongApp, 0, {}); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    // The path of notWritable or the tool's name.
    const QString& text() const { return m_text; }

    // The localized text of the failure.
    QString description() const;

    bool operator==(const UpdateError&) const = default;

private:
    UpdateError(Kind kind, int status, QString text) : m_kind(kind), m_status(status), m_text(std::move(text)) { }
    Kind m_kind;
    int m_status;
    QString m_text;
};

// Any failure the updater reports: one of its own, or a failure of the system's services (a
// transfer, the file system) with its text in the interface language, the service's own text
// after it; a cancellation is marked as such.
class UpdateFailure {
public:
    UpdateFailure(UpdateError error) : m_value(std::move(error)) { }
    static UpdateFailure system(QString description) { return UpdateFailure(std::move(description), false); }
    // A system call that failed with `error` (an errno value): what went wrong in the interface
    // language, the system's own text after it.
    static UpdateFailure systemCall(int error);
    static UpdateFailure cancellation(QString description = {}) { return UpdateFailure(std::move(description), true); }

    bool isCancellation() const { return m_cancelled; }
    // The updater's own error, when it is one.
    const UpdateError* error() const { return std::get_if<UpdateError>(&m_value); }
    // The text the user sees.
    QString localizedDescription() const;

    bool operator==(const UpdateFailure&) const = default;

private:
    UpdateFailure(QString description, bool cancelled) : m_value(std::move(description)), m_cancelled(cancelled) { }
    std::variant<UpdateError, QString> m_value;
    bool m_cancelled = false;
};

// A value or the failure that took its place.
template <typename T>
class UpdateResult {
public:
    UpdateResult(T value) : m_value(std::move(value)) { }
    UpdateResult(UpdateFailure failure) : m_value(std::move(failure)) { }
    UpdateResult(UpdateError error) : m_value(UpdateFailure(std::move(error))) { }

    bool ok() const { return std::holds_alternative<T>(m_value); }
    const T* value() const { return std::get_if<T>(&m_value); }
    const UpdateFailure* failure() const { return std::get_if<UpdateFailure>(&m_value); }

private:
    std::variant<T, UpdateFailure> m_value;
};
