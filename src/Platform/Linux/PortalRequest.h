#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

// One call of a desktop portal (org.freedesktop.portal.Desktop) that answers through a request
// object's Response signal. The request's object path is made from the call's handle token before
// the call, so that the answer cannot come before it is listened for.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    struct Response {
        uint code = 2;  // 0 done, 1 cancelled by the user, 2 ended otherwise
        QVariantMap results;
    };
    // The Response, or none with the reason.
    using Completion = std::function<void(std::optional<Response>, QString error)>;

    // Calls `method` of `interface` with `arguments` and then `options` (a handle token added);
    // `completion` runs once, on the calling thread's event loop, with the Response or, when none
    // came within `timeout`, the reason.
    static void start(const QDBusConnection& bus, const QString& interface, const QString& method, const QVariantList& arguments,
                      QVariantMap options, std::chrono::milliseconds timeout, Completion completion);

    // The same awaited on the calling thread (which runs its events meanwhile).
    static std::optional<Response> call(const QDBusConnection& bus, const QString& interface, const QString& method,
                                        const QVariantList& arguments, QVariantMap options, std::chrono::milliseconds timeout,
                                        QString* error);

private Q_SLOTS:
    void response(uint code, const QVariantMap& results);

private:
    PortalRequest(const QDBusConnection& bus, Completion completion) : m_bus(bus), m_completion(std::move(completion)) { }
    bool listen(const QString& path);
    void finish(std::optional<Response> response, const QString& error);

    QDBusConnection m_bus;
    Completion m_completion;
    QString m_path;
    bool m_finished = false;
};

// The interfaces the desktop portal's object offers (org.freedesktop.portal.Desktop at
// /org/freedesktop/portal/desktop), as its introspection lists them: the frontend offers an
// interface only where a backend of the desktop implements it. None when the portal did not answer
// within `timeout`.
std::optional<QStringList> desktopPortalInterfaces(const QDBusConnection& bus, std::chrono::milliseconds timeout);
