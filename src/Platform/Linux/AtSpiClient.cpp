#include "Platform/Linux/AtSpiClient.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>

namespace atspiclient {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kApplication = QStringLiteral("org.a11y.atspi.Application");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
// Screen coordinates, in AT-SPI's coordinate types.
constexpr uint kScreenCoordinates = 0;
// Larger than any screen arrangement: rectangles beyond are not believed.
constexpr qint64 kCoordinateBound = 1000000;
constexpr qint64 kSizeBound = 100000;

QAtomicInt connectionCount;

AtSpiStatus statusOf(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage) return AtSpiStatus::ok;
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || error == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || error == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        return AtSpiStatus::timedOut;
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
        || error == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return AtSpiStatus::gone;
    if (error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownProperty")
        || error == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"))
        return AtSpiStatus::unsupported;
    return AtSpiStatus::failed;
}

// A (so) reference out of a reply value.
std::optional<AtSpiRef> refFrom(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("(so)")) return std::nullopt;
    AtSpiRef ref;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> ref.bus >> path;
    arg.endStructure();
    ref.path = path.path();
    return ref;
}

// The answers of GetRole, GetState, GetChildren, a string property and GetText.
AtSpiStatus roleFrom(const QVariantList& reply, std::uint32_t& role)
{
    if (reply.isEmpty() || reply.front().typeId() != QMetaType::UInt) return AtSpiStatus::failed;
    role = reply.front().toUInt();
    return AtSpiStatus::ok;
}

AtSpiStatus statesFrom(const QVariantList& reply, std::uint64_t& states)
{
    if (reply.isEmpty() || !reply.front().canConvert<QDBusArgument>()) return AtSpiStatus::failed;
    const QDBusArgument arg = reply.front().value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("au")) return AtSpiStatus::failed;
    arg.beginArray();
    for (int word = 0; !arg.atEnd(); ++word) {
        uint bits = 0;
        arg >> bits;
        if (word < 2) states |= std::uint64_t(bits) << (32 * word);
    }
    arg.endArray();
    return AtSpiStatus::ok;
}

AtSpiStatus childrenFrom(const QVariantList& reply, std::vector<AtSpiRef>& children)
{
    if (reply.isEmpty() || !reply.front().canConvert<QDBusArgument>()) return AtSpiStatus::failed;
    const QDBusArgument arg = reply.front().value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a(so)")) return AtSpiStatus::failed;
    arg.beginArray();
    while (!arg.atEnd()) {
        AtSpiRef child;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> child.bus >> path;
        arg.endStructure();
        child.path = path.path();
        if (int(children.size()) < AtSpiClient::childLimit && !child.isNull()) children.push_back(std::move(child));
    }
    arg.endArray();
    return AtSpiStatus::ok;
}

AtSpiStatus propertyFrom(const QVariantList& reply, QVariant& out)
{
    if (reply.isEmpty() || !reply.front().canConvert<QDBusVariant>()) return AtSpiStatus::failed;
    out = reply.front().value<QDBusVariant>().variant();
    return AtSpiStatus::ok;
}

AtSpiStatus textFrom(const QVariantList& reply, QString& text)
{
    if (reply.isEmpty() || reply.front().typeId() != QMetaType::QString) return AtSpiStatus::failed;
    text = AtSpiClient::bounded(reply.front().toString(), AtSpiClient::textLimit);
    return AtSpiStatus::ok;
}

// Four integers of a (iiii) reply.
std::optional<std::array<qint64, 4>> quadFrom(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("(iiii)")) return std::nullopt;
    int a = 0, b = 0, c = 0, d = 0;
    arg.beginStructure();
    arg >> a >> b >> c >> d;
    arg.endStructure();
    return std::array<qint64, 4>{a, b, c, d};
}

std::optional<int> intFrom(const QVariant& value)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok || (value.typeId() != QMetaType::Int && value.typeId() != QMetaType::UInt)) return std::nullopt;
    return v;
}

}  // namespace atspiclient

bool AtSpiRef::isNull() const { return bus.isEmpty() || path.isEmpty() || path == atspiclient::kNullPath; }
bool AtSpiRef::isApplicationRoot() const { return path == atspiclient::kRootPath; }

AtSpiClient::Deadline AtSpiClient::deadlineAfter(double seconds)
{
    return std::chrono::steady_clock::now()
           + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

std::unique_ptr<AtSpiClient> AtSpiClient::connect(QString* why, const QString& displayAddress)
{
    const QString fromEnvironment = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty()) return connectTo(fromEnvironment, why);
    if (!displayAddress.isEmpty()) return connectTo(displayAddress, why);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        if (why) *why = QStringLiteral("没有会话总线");
        return nullptr;
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        if (why) *why = QStringLiteral("连不上会话总线");
        return nullptr;
    }
    const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = session.call(ask, QDBus::Block, 500);
    const QString address = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                                ? reply.arguments().front().toString()
                                : QString();
    if (address.isEmpty()) {
        if (why) *why = QStringLiteral("会话总线上没有 org.a11y.Bus（%1）").arg(reply.errorName());
        return nullptr;
    }
    return connectTo(address, why);
}

std::unique_ptr<AtSpiClient> AtSpiClient::connectTo(const QString& address, QString* why)
{
    const QString name = QStringLiteral("tovrane-atspi-%1").arg(atspiclient::connectionCount.fetchAndAddOrdered(1));
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        if (why) *why = QStringLiteral("连不上辅助功能总线 %1：%2").arg(address, bus.lastError().message());
        QDBusConnection::disconnectFromBus(name);
        return nullptr;
    }
    std::unique_ptr<AtSpiClient> client(new AtSpiClient(bus));
    client->m_connectionName = name;
    client->startListening();
    return client;
}

AtSpiClient::AtSpiClient(const QDBusConnection& bus) : m_bus(bus) { }

AtSpiClient::~AtSpiClient()
{
    if (m_thread) {
        m_bus.disconnect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                         m_receiver, SLOT(stateChanged(QDBusMessage)));
        QMetaObject::invokeMethod(m_receiver, &QObject::deleteLater);
        m_thread->quit();
        m_thread->wait();
    }
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void AtSpiClient::startListening()
{
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("Tovrane.AtSpiEvents"));
    m_receiver = new AtSpiEventReceiver(*this);
    m_receiver->moveToThread(m_thread.get());
    m_thread->start();
    m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"), m_receiver,
                  SLOT(stateChanged(QDBusMessage)));
    // Toolkits send focus events once some client listens for them.
    QDBusMessage listen = QDBusMessage::createMethodCall(atspiclient::kRegistry, QStringLiteral("/org/a11y/atspi/registry"),
                                                         atspiclient::kRegistry, QStringLiteral("RegisterEvent"));
    listen.setArguments({QStringLiteral("object:state-changed:focused"), QStringList(), QString()});
    m_bus.send(listen);
}

void AtSpiEventReceiver::stateChanged(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    if (args.size() < 2 || args[0].toString() != QLatin1String("focused")) return;
    m_client.focusChanged(AtSpiRef{message.service(), message.path()}, args[1].toInt() != 0);
}

void AtSpiClient::focusChanged(const AtSpiRef& ref, bool focused)
{
    if (ref.bus.size() > nameLimit || ref.path.size() > nameLimit) return;
    std::lock_guard lock(m_mutex);
    if (focused) {
        m_focused = ref;
        if (m_focusedByBus.size() > 1024) m_focusedByBus.clear();
        m_focusedByBus[ref.bus.toStdString()] = ref;
    } else if (m_focused == ref) {
        m_focused.reset();
    }
}

std::optional<AtSpiRef> AtSpiClient::lastFocusedOf(const QString& bus) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_focusedByBus.find(bus.toStdString());
    if (it == m_focusedByBus.end()) return std::nullopt;
    return it->second;
}

std::optional<AtSpiRef> AtSpiClient::lastFocused() const
{
    std::lock_guard lock(m_mutex);
    return m_focused;
}

AtSpiStatus AtSpiClient::call(const AtSpiRef& ref, const QString& interface, const QString& method, const QVariantList& arguments,
                              Deadline deadline, QVariantList& out)
{
    out.clear();
    if (ref.isNull()) return AtSpiStatus::gone;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 1) return AtSpiStatus::timedOut;
    QDBusMessage message = QDBusMessage::createMethodCall(ref.bus, ref.path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, int(std::min<qint64>(left.count(), 60000)));
    const AtSpiStatus status = atspiclient::statusOf(reply);
    if (status == AtSpiStatus::ok) out = reply.arguments();
    return status;
}

AtSpiStatus AtSpiClient::property(const AtSpiRef& ref, const QString& interface, const QString& name, Deadline deadline,
                                  QVariant& out)
{
    out = {};
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kProperties, QStringLiteral("Get"), {interface, name}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    return atspiclient::propertyFrom(reply, out);
}

AtSpiStatus AtSpiClient::setProperty(const AtSpiRef& ref, const QString& interface, const QString& name, const QVariant& value,
                                     Deadline deadline)
{
    QVariantList reply;
    return call(ref, atspiclient::kProperties, QStringLiteral("Set"), {interface, name, QVariant::fromValue(QDBusVariant(value))},
                deadline, reply);
}

AtSpiStatus AtSpiClient::role(const AtSpiRef& ref, Deadline deadline, std::uint32_t& role)
{
    role = 0;
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kAccessible, QStringLiteral("GetRole"), {}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    return atspiclient::roleFrom(reply, role);
}

AtSpiStatus AtSpiClient::states(const AtSpiRef& ref, Deadline deadline, std::uint64_t& states)
{
    states = 0;
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kAccessible, QStringLiteral("GetState"), {}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    return atspiclient::statesFrom(reply, states);
}

AtSpiStatus AtSpiClient::interfaces(const AtSpiRef& ref, Deadline deadline, QStringList& interfaces)
{
    interfaces.clear();
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kAccessible, QStringLiteral("GetInterfaces"), {}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    if (reply.isEmpty() || reply.front().typeId() != QMetaType::QStringList) return AtSpiStatus::failed;
    interfaces = reply.front().toStringList().mid(0, 64);
    return AtSpiStatus::ok;
}

AtSpiStatus AtSpiClient::name(const AtSpiRef& ref, Deadline deadline, QString& name)
{
    QVariant value;
    const AtSpiStatus status = property(ref, atspiclient::kAccessible, QStringLiteral("Name"), deadline, value);
    name = status == AtSpiStatus::ok ? bounded(value.toString(), nameLimit) : QString();
    return status;
}

AtSpiStatus AtSpiClient::description(const AtSpiRef& ref, Deadline deadline, QString& description)
{
    QVariant value;
    const AtSpiStatus status = property(ref, atspiclient::kAccessible, QStringLiteral("Description"), deadline, value);
    description = status == AtSpiStatus::ok ? bounded(value.toString(), nameLimit) : QString();
    return status;
}

AtSpiStatus AtSpiClient::parent(const AtSpiRef& ref, Deadline deadline, AtSpiRef& parent)
{
    parent = {};
    QVariant value;
    const AtSpiStatus status = property(ref, atspiclient::kAccessible, QStringLiteral("Parent"), deadline, value);
    if (status != AtSpiStatus::ok) return status;
    const auto found = atspiclient::refFrom(value);
    if (!found) return AtSpiStatus::failed;
    parent = *found;
    return AtSpiStatus::ok;
}

AtSpiStatus AtSpiClient::children(const AtSpiRef& ref, Deadline deadline, std::vector<AtSpiRef>& children)
{
    children.clear();
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kAccessible, QStringLiteral("GetChildren"), {}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    return atspiclient::childrenFrom(reply, children);
}

AtSpiStatus AtSpiClient::extents(const AtSpiRef& ref, Deadline deadline, Rect& extents)
{
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kComponent, QStringLiteral("GetExtents"), {atspiclient::kScreenCoordinates},
                                    deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    const auto quad = reply.isEmpty() ? std::nullopt : atspiclient::quadFrom(reply.front());
    const auto rect = quad ? plausibleRect((*quad)[0], (*quad)[1], (*quad)[2], (*quad)[3]) : std::nullopt;
    if (!rect) return AtSpiStatus::failed;
    extents = *rect;
    return AtSpiStatus::ok;
}

AtSpiStatus AtSpiClient::accessibleAtPoint(const AtSpiRef& ref, int x, int y, Deadline deadline, AtSpiRef& found)
{
    found = {};
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kComponent, QStringLiteral("GetAccessibleAtPoint"),
                                    {x, y, atspiclient::kScreenCoordinates}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    const auto hit = reply.isEmpty() ? std::nullopt : atspiclient::refFrom(reply.front());
    if (!hit) return AtSpiStatus::failed;
    found = *hit;
    return AtSpiStatus::ok;
}

namespace atspiclient {

// A call whose reply is one Boolean: `failed` when the application answers false.
AtSpiStatus confirmed(AtSpiStatus status, const QVariantList& reply)
{
    if (status != AtSpiStatus::ok) return status;
    return !reply.isEmpty() && reply.front().typeId() == QMetaType::Bool && reply.front().toBool() ? AtSpiStatus::ok
                                                                                                   : AtSpiStatus::failed;
}

}  // namespace atspiclient

AtSpiStatus AtSpiClient::grabFocus(const AtSpiRef& ref, Deadline deadline)
{
    QVariantList reply;
    return atspiclient::confirmed(call(ref, atspiclient::kComponent, QStringLiteral("GrabFocus"), {}, deadline, reply), reply);
}

AtSpiStatus AtSpiClient::characterCount(const AtSpiRef& ref, Deadline deadline, int& count)
{
    count = 0;
    QVariant value;
    const AtSpiStatus status = property(ref, atspiclient::kText, QStringLiteral("CharacterCount"), deadline, value);
    if (status != AtSpiStatus::ok) return status;
    const auto v = atspiclient::intFrom(value);
    if (!v || *v < 0) return AtSpiStatus::failed;
    count = *v;
    return AtSpiStatus::ok;
}

AtSpiStatus AtSpiClient::caretOffset(const AtSpiRef& ref, Deadline deadline, int& offset)
{
    offset = 0;
    QVariant value;
    const AtSpiStatus status = property(ref, atspiclient::kText, QStringLiteral("CaretOffset"), deadline, value);
    if (status != AtSpiStatus::ok) return status;
    const auto v = atspiclient::intFrom(value);
    if (!v || *v < 0) return AtSpiStatus::failed;
    offset = *v;
    return AtSpiStatus::ok;
}

AtSpiStatus AtSpiClient::text(const AtSpiRef& ref, int start, int end, Deadline deadline, QString& text)
{
    text.clear();
    if (start < 0 || end < start) return AtSpiStatus::failed;
    end = int(std::min<qint64>(end, qint64(start) + textLimit));
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kText, QStringLiteral("GetText"), {start, end}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    return atspiclient::textFrom(reply, text);
}

std::vector<AtSpiClient::Answer> AtSpiClient::askAll(const std::vector<Ask>& asks, double each, Deadline deadline,
                                                     int silentLimit)
{
    std::vector<Answer> answers(asks.size());
    std::vector<std::optional<QDBusPendingCall>> pending(asks.size());
    const auto sent = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < asks.size(); ++i) {
        const Ask& ask = asks[i];
        if (ask.ref.isNull()) {
            answers[i].status = AtSpiStatus::gone;
            continue;
        }
        const auto waitUntil = std::min(deadline, sent
                                                      + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(each * double(i + 1))));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(waitUntil - std::chrono::steady_clock::now());
        if (left.count() < 1) {
            answers[i].status = AtSpiStatus::timedOut;
            continue;
        }
        QString interface = atspiclient::kAccessible, method;
        QVariantList arguments;
        switch (ask.kind) {
        case Ask::role: method = QStringLiteral("GetRole"); break;
        case Ask::children: method = QStringLiteral("GetChildren"); break;
        case Ask::states: method = QStringLiteral("GetState"); break;
        case Ask::name:
            interface = atspiclient::kProperties;
            method = QStringLiteral("Get");
            arguments = {atspiclient::kAccessible, QStringLiteral("Name")};
            break;
        case Ask::text:
            interface = atspiclient::kText;
            method = QStringLiteral("GetText");
            arguments = {0, std::clamp(ask.textEnd, 0, textLimit)};
            break;
        }
        QDBusMessage message = QDBusMessage::createMethodCall(ask.ref.bus, ask.ref.path, interface, method);
        message.setArguments(arguments);
        pending[i] = m_bus.asyncCall(message, int(std::min<qint64>(left.count(), 60000)));
    }
    int silent = 0;
    for (std::size_t i = 0; i < asks.size(); ++i) {
        Answer& answer = answers[i];
        if (silentLimit > 0 && silent >= silentLimit) answer.status = AtSpiStatus::timedOut;  // its reply, if any, is dropped
        if (!pending[i] || answer.status == AtSpiStatus::timedOut) {
            silent = answer.status == AtSpiStatus::timedOut ? silent + 1 : 0;
            continue;
        }
        pending[i]->waitForFinished();
        const QDBusMessage reply = pending[i]->reply();
        answer.status = atspiclient::statusOf(reply);
        silent = answer.status == AtSpiStatus::timedOut ? silent + 1 : 0;
        if (answer.status != AtSpiStatus::ok) continue;
        const QVariantList arguments = reply.arguments();
        switch (asks[i].kind) {
        case Ask::role: answer.status = atspiclient::roleFrom(arguments, answer.role); break;
        case Ask::children: answer.status = atspiclient::childrenFrom(arguments, answer.children); break;
        case Ask::states: answer.status = atspiclient::statesFrom(arguments, answer.states); break;
        case Ask::text: answer.status = atspiclient::textFrom(arguments, answer.text); break;
        case Ask::name: {
            QVariant value;
            answer.status = atspiclient::propertyFrom(arguments, value);
            if (answer.status == AtSpiStatus::ok) answer.text = bounded(value.toString(), nameLimit);
            break;
        }
        }
    }
    return answers;
}

AtSpiStatus AtSpiClient::selection(const AtSpiRef& ref, Deadline deadline, std::optional<std::pair<int, int>>& range)
{
    range.reset();
    QVariantList reply;
    AtSpiStatus status = call(ref, atspiclient::kText, QStringLiteral("GetNSelections"), {}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    if (reply.isEmpty() || reply.front().typeId() != QMetaType::Int) return AtSpiStatus::failed;
    if (reply.front().toInt() < 1) return AtSpiStatus::ok;
    status = call(ref, atspiclient::kText, QStringLiteral("GetSelection"), {0}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    if (reply.size() < 2 || reply[0].typeId() != QMetaType::Int || reply[1].typeId() != QMetaType::Int)
        return AtSpiStatus::failed;
    const int start = reply[0].toInt(), end = reply[1].toInt();
    if (start < 0 || end < 0) return AtSpiStatus::failed;
    if (start != end) range = std::make_pair(std::min(start, end), std::max(start, end));
    return AtSpiStatus::ok;
}

AtSpiStatus AtSpiClient::setSelection(const AtSpiRef& ref, int start, int end, Deadline deadline)
{
    QVariantList reply;
    AtSpiStatus status = atspiclient::confirmed(
        call(ref, atspiclient::kText, QStringLiteral("SetSelection"), {0, start, end}, deadline, reply), reply);
    // Toolkits that change only an existing selection add the first one.
    if (status == AtSpiStatus::failed || status == AtSpiStatus::unsupported)
        status = atspiclient::confirmed(
            call(ref, atspiclient::kText, QStringLiteral("AddSelection"), {start, end}, deadline, reply), reply);
    return status;
}

AtSpiStatus AtSpiClient::setCaretOffset(const AtSpiRef& ref, int offset, Deadline deadline)
{
    QVariantList reply;
    return atspiclient::confirmed(call(ref, atspiclient::kText, QStringLiteral("SetCaretOffset"), {offset}, deadline, reply),
                                  reply);
}

// A text extents reply as a rectangle: older interfaces answer four integers rather than one
// structure; an implausible rectangle fails.
static AtSpiStatus textExtentsFrom(const QVariantList& reply, Rect& extents)
{
    std::optional<std::array<qint64, 4>> quad;
    if (reply.size() == 4) {
        quad = std::array<qint64, 4>{reply[0].toInt(), reply[1].toInt(), reply[2].toInt(), reply[3].toInt()};
    } else if (!reply.isEmpty()) {
        quad = atspiclient::quadFrom(reply.front());
    }
    const auto rect = quad ? AtSpiClient::plausibleRect((*quad)[0], (*quad)[1], (*quad)[2], (*quad)[3]) : std::nullopt;
    if (!rect) return AtSpiStatus::failed;
    extents = *rect;
    return AtSpiStatus::ok;
}

AtSpiStatus AtSpiClient::characterExtents(const AtSpiRef& ref, int offset, Deadline deadline, Rect& extents)
{
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kText, QStringLiteral("GetCharacterExtents"),
                                    {offset, atspiclient::kScreenCoordinates}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    return textExtentsFrom(reply, extents);
}

AtSpiStatus AtSpiClient::rangeExtents(const AtSpiRef& ref, int start, int end, Deadline deadline, Rect& extents)
{
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kText, QStringLiteral("GetRangeExtents"),
                                    {start, end, atspiclient::kScreenCoordinates}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    return textExtentsFrom(reply, extents);
}

AtSpiStatus AtSpiClient::setTextContents(const AtSpiRef& ref, const QString& text, Deadline deadline)
{
    QVariantList reply;
    return atspiclient::confirmed(
        call(ref, atspiclient::kEditableText, QStringLiteral("SetTextContents"), {text}, deadline, reply), reply);
}

AtSpiStatus AtSpiClient::actionNames(const AtSpiRef& ref, Deadline deadline, QStringList& names)
{
    names.clear();
    QVariantList reply;
    const AtSpiStatus status = call(ref, atspiclient::kAction, QStringLiteral("GetActions"), {}, deadline, reply);
    if (status != AtSpiStatus::ok) return status;
    if (reply.isEmpty() || !reply.front().canConvert<QDBusArgument>()) return AtSpiStatus::failed;
    const QDBusArgument arg = reply.front().value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a(sss)")) return AtSpiStatus::failed;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString name, description, keys;
        arg.beginStructure();
        arg >> name >> description >> keys;
        arg.endStructure();
        if (names.size() < 64) names << bounded(name, 256);
    }
    arg.endArray();
    return AtSpiStatus::ok;
}

AtSpiStatus AtSpiClient::doAction(const AtSpiRef& ref, int index, Deadline deadline)
{
    QVariantList reply;
    return atspiclient::confirmed(call(ref, atspiclient::kAction, QStringLiteral("DoAction"), {index}, deadline, reply), reply);
}

bool AtSpiClient::countsUtf16(const QString& bus, Deadline deadline)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_utf16.find(bus.toStdString()); it != m_utf16.end()) return it->second;
    }
    QVariant toolkit;
    if (property(AtSpiRef{bus, atspiclient::kRootPath}, atspiclient::kApplication, QStringLiteral("ToolkitName"), deadline,
                 toolkit)
        != AtSpiStatus::ok)
        return false;
    const bool utf16 = toolkit.toString().compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0;
    std::lock_guard lock(m_mutex);
    if (m_utf16.size() > 4096) m_utf16.clear();
    m_utf16[bus.toStdString()] = utf16;
    return utf16;
}

std::optional<int> AtSpiClient::processOf(const QString& bus, Deadline deadline)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_pids.find(bus.toStdString()); it != m_pids.end()) return it->second;
    }
    QVariantList reply;
    const AtSpiRef daemon{QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")};
    if (call(daemon, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {bus}, deadline, reply)
            != AtSpiStatus::ok
        || reply.isEmpty() || reply.front().typeId() != QMetaType::UInt)
        return std::nullopt;
    const int pid = int(reply.front().toUInt());
    if (pid <= 0) return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (m_pids.size() > 4096) m_pids.clear();
    m_pids[bus.toStdString()] = pid;
    return pid;
}

std::vector<AtSpiRef> AtSpiClient::applicationsOf(int pid, Deadline deadline)
{
    std::vector<AtSpiRef> all, mine;
    if (children(AtSpiRef{atspiclient::kRegistry, atspiclient::kRootPath}, deadline, all) != AtSpiStatus::ok) return mine;
    for (auto& app : all)
        if (processOf(app.bus, deadline) == pid) mine.push_back(std::move(app));
    if (!mine.empty()) return mine;
    // A toolkit joins the bus, then serves its objects, and only then asks the registry to list
    // it: GTK 4 maps its first windows before either. An application the registry does not list
    // is asked on its own connections to the bus, each once it serves its root (until the deadline).
    QVariantList names;
    const AtSpiRef daemon{QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")};
    if (call(daemon, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"), {}, deadline, names) != AtSpiStatus::ok
        || names.isEmpty())
        return mine;
    const QString own = m_bus.baseService();
    for (const QString& name : names.front().toStringList()) {
        if (!name.startsWith(QLatin1Char(':')) || name == own || name.size() > nameLimit || processOf(name, deadline) != pid)
            continue;
        const AtSpiRef root{name, atspiclient::kRootPath};
        for (;;) {
            std::vector<AtSpiRef> windows;
            const AtSpiStatus status = children(root, deadline, windows);
            if (status == AtSpiStatus::ok) mine.push_back(root);
            // Not served yet, GLib answers that the object has no such interface.
            if (status != AtSpiStatus::unsupported || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return mine;
}

std::optional<Rect> AtSpiClient::plausibleRect(qint64 x, qint64 y, qint64 width, qint64 height)
{
    if (width < 0 || height < 0 || width > atspiclient::kSizeBound || height > atspiclient::kSizeBound) return std::nullopt;
    if (std::llabs(x) > atspiclient::kCoordinateBound || std::llabs(y) > atspiclient::kCoordinateBound) return std::nullopt;
    return Rect(double(x), double(y), double(width), double(height));
}

QString AtSpiClient::bounded(QString text, int limit)
{
    if (text.size() <= limit) return text;
    int cut = limit;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;
    text.truncate(cut);
    return text;
}
