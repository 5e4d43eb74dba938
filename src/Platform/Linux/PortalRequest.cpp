#include "Platform/Linux/PortalRequest.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <QXmlStreamReader>

#include <memory>

namespace {
const QString requestService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString requestObjectRoot = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
}  // namespace

bool PortalRequest::listen(const QString& path)
{
    if (!m_path.isEmpty())
        m_bus.disconnect(requestService, m_path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(response(uint, QVariantMap)));
    m_path = path;
    return m_bus.connect(requestService, path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(response(uint, QVariantMap)));
}

void PortalRequest::finish(std::optional<Response> response, const QString& error)
{
    if (m_finished) return;
    m_finished = true;
    if (!m_path.isEmpty())
        m_bus.disconnect(requestService, m_path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(response(uint, QVariantMap)));
    const Completion completion = std::move(m_completion);
    deleteLater();
    if (completion) completion(std::move(response), error);
}

void PortalRequest::start(const QDBusConnection& bus, const QString& interface, const QString& method,
                          const QVariantList& arguments, QVariantMap options, std::chrono::milliseconds timeout,
                          Completion completion)
{
    auto* request = new PortalRequest(bus, std::move(completion));
    if (!request->m_bus.isConnected()) return request->finish(std::nullopt, QStringLiteral("no session bus"));
    const QString token = QStringLiteral("tovrane%1").arg(QRandomGenerator::system()->generate());
    QString sender = request->m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    if (!request->listen(QStringLiteral("%1/request/%2/%3").arg(requestObjectRoot, sender, token)))
        return request->finish(std::nullopt, QStringLiteral("could not listen for the portal's answer"));
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage message = QDBusMessage::createMethodCall(requestService, requestObjectRoot, interface, method);
    message.setArguments(QVariantList(arguments) << options);
    auto* watcher = new QDBusPendingCallWatcher(request->m_bus.asyncCall(message, int(timeout.count())), request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        call->deleteLater();
        if (reply.isError()) return request->finish(std::nullopt, reply.error().message());
        // A portal older than handle tokens names another object: its answer is listened for there.
        const QString named = reply.value().path();
        if (!named.isEmpty() && named != request->m_path) request->listen(named);
    });
    QTimer::singleShot(timeout, request,
                       [request] { request->finish(std::nullopt, QStringLiteral("the portal gave no answer in time")); });
}

std::optional<PortalRequest::Response> PortalRequest::call(const QDBusConnection& bus, const QString& interface,
                                                           const QString& method, const QVariantList& arguments,
                                                           QVariantMap options, std::chrono::milliseconds timeout, QString* error)
{
    QEventLoop loop;
    auto outcome = std::make_shared<std::optional<std::pair<std::optional<Response>, QString>>>();
    start(bus, interface, method, arguments, std::move(options), timeout,
          [outcome, &loop](std::optional<Response> response, QString why) {
              outcome->emplace(std::move(response), std::move(why));
              loop.quit();
          });
    if (!*outcome) loop.exec();
    // The request went with deleteLater inside the loop: gone now, on a thread that may run no other.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (error) *error = (*outcome)->second;
    return (*outcome)->first;
}

void PortalRequest::response(uint code, const QVariantMap& results) { finish(Response{code, results}, {}); }

std::optional<QStringList> desktopPortalInterfaces(const QDBusConnection& bus, std::chrono::milliseconds timeout)
{
    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage reply = bus.call(introspect, QDBus::Block, int(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // The object's own interfaces are the root node's children; the nodes under it are other objects.
    QStringList interfaces;
    QXmlStreamReader xml(reply.arguments().constFirst().toString());
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("interface"))
                interfaces << xml.attributes().value(QLatin1String("name")).toString();
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (xml.hasError()) return std::nullopt;
    return interfaces;
}
