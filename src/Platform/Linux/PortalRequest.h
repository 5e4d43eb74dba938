#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <optional>

// One call of a desktop portal (org.freedesktop.portal.Desktop) that answers through a request
// object's Response signal, awaited on the calling thread: the request's object path is made from
// the call's handle token before the call, so that the answer cannot come before it is listened for.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    struct Response {
        uint code = 2;  // 0 done, 1 cancelled by the user, 2 ended otherwise
        QVariantMap results;
    };

    // Calls `method` of `interface` with `arguments` and then `options` (a handle token added);
    // the Response within `timeout`, or none with the reason in `error`.
    static std::optional<Response> call(const QDBusConnection& bus, const QString& interface, const QString& method,
                                        const QVariantList& arguments, QVariantMap options, std::chrono::milliseconds timeout,
                                        QString* error);

private Q_SLOTS:
    void response(uint code, const QVariantMap& results);

private:
    PortalRequest() = default;
    std::optional<Response> m_response;
    QObject* m_loop = nullptr;
};
