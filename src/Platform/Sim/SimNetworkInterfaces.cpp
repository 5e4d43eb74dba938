#include "Platform/Sim/SimNetworkInterfaces.h"

#include <utility>

SimNetworkInterfaces::SimNetworkInterfaces()
{
    State state;
    state.addresses = std::vector<Address>{
        interface(QStringLiteral("eth0"), QStringLiteral("127.0.0.1"), QStringLiteral("127.255.255.255"))};
    state.defaultRoute = QStringLiteral("eth0");
    m_state.write(std::move(state));
}

std::optional<std::vector<NetworkInterfaces::Address>> SimNetworkInterfaces::addresses() const
{
    return m_state.withLock([](State& s) {
        ++s.reads;
        return s.addresses;
    });
}

std::optional<QString> SimNetworkInterfaces::defaultRouteInterface() const
{
    return m_state.withLock([](const State& s) { return s.defaultRoute; });
}

QString SimNetworkInterfaces::localizedHostName() const
{
    return m_state.withLock([](const State& s) { return s.hostName; });
}

void SimNetworkInterfaces::setLocalizedHostName(QString name)
{
    m_state.withLock([&](State& s) { s.hostName = std::move(name); });
}

void SimNetworkInterfaces::setAddresses(std::optional<std::vector<Address>> addresses)
{
    m_state.withLock([&](State& s) { s.addresses = std::move(addresses); });
}

void SimNetworkInterfaces::setDefaultRouteInterface(std::optional<QString> name)
{
    m_state.withLock([&](State& s) { s.defaultRoute = std::move(name); });
}

int SimNetworkInterfaces::readCount() const
{
    return m_state.withLock([](const State& s) { return s.reads; });
}

NetworkInterfaces::Address SimNetworkInterfaces::interface(const QString& name, const QString& ipv4,
                                                           std::optional<QString> broadcast)
{
    Address a;
    a.name = name;
    a.up = true;
    a.running = true;
    a.broadcast = broadcast.has_value();
    a.ipv4 = ipv4;
    a.ipv4Broadcast = std::move(broadcast);
    return a;
}
