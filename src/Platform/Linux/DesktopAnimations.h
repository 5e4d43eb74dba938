#pragma once

#include "Base/ObserverList.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <optional>

// Whether the desktop asks for reduced motion: its animation setting
// ("org.gnome.desktop.interface" "enable-animations", false meaning reduce motion), read through the
// XDG desktop portal's Settings interface on the session bus and followed through its
// SettingChanged signal. Without a bus or a portal motion is not reduced, and one log line says
// why. The program's only reader of this setting. Main thread.
class DesktopAnimations final : public QObject {
    Q_OBJECT
public:
    // The session bus's address; the session bus itself when absent.
    explicit DesktopAnimations(std::optional<QString> busAddress = std::nullopt);
    ~DesktopAnimations() override;

    // Reads the setting (waiting at most one second) and starts following it; once.
    void start();
    bool reduceMotion() const { return m_reduceMotion; }
    // Told on the main thread after each change.
    [[nodiscard]] Subscription addObserver(std::function<void()> observer) { return m_observers.add(std::move(observer)); }

private Q_SLOTS:
    void settingChanged(const QDBusMessage& message);

private:
    void apply(const QVariant& value);

    std::optional<QString> m_busAddress;
    std::optional<QDBusConnection> m_bus;
    QString m_connectionName;
    bool m_started = false;
    bool m_reduceMotion = false;
    ObserverList<> m_observers;
};
