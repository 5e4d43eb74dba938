#include "Platform/Linux/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
} // namespace

std::optional<PortalRequest::Response> PortalRequest::call(const QDBusConnection& bus, const QString& interface, const QString& method,
                                                           const QVariantList& arguments, QVariantMap options,
                                                           std::chrono::milliseconds timeout, QString* error)
{
    QDBusConnection connection = bus;
    if (!connection.isConnected()) {
        *error = QStringLiteral("no session bus");
        return std::nullopt;
    }
    const QString token = QStringLiteral("tovrane%1").arg(QRandomGenerator::system()->generate());
    QString sender = connection.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString path = QStringLiteral("%1/request/%2/%3").arg(portalPath, sender, token);

    PortalRequest request;
    QEventLoop loop;
    request.m_loop = &loop;
    const auto listen = [&](const QString& at) {
        return connection.connect(portalService, at, requestInterface, QStringLiteral("Response"), &request,
                                  SLOT(response(uint, QVariantMap)));
    };
    if (!listen(path)) {
        *error = QStringLiteral("could not listen for the portal's answer");
        return std::nullopt;
    }
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, interface, method);
    message.setArguments(QVariantList(arguments) << options);
    const QDBusMessage reply = connection.call(message, QDBus::Block, int(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        connection.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), &request, SLOT(response(uint, QVariantMap)));
        *error = reply.errorMessage().isEmpty() ? QStringLiteral("the portal did not answer") : reply.errorMessage();
        return std::nullopt;
    }
    // A portal older than handle tokens names another object: its answer is listened for there.
    const QString named = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (!named.isEmpty() && named != path) {
        connection.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), &request, SLOT(response(uint, QVariantMap)));
        path = named;
        listen(path);
    }
    if (!request.m_response) {
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    connection.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), &request, SLOT(response(uint, QVariantMap)));
    if (!request.m_response) *error = QStringLiteral("the portal gave no answer in time");
    return request.m_response;
}

void PortalRequest::response(uint code, const QVariantMap& results)
{
    m_response = Response{code, results};
    if (auto* loop = qobject_cast<QEventLoop*>(m_loop)) loop->quit();
}
