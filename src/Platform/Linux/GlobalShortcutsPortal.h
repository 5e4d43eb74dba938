#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The program's commands as shortcuts of the desktop through the GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts), where the desktop offers it: a session of the portal's,
// the shortcuts asked for by id with a description and a preferred trigger (the desktop decides,
// and may ask the user), and each activation told by id. Main thread.
class GlobalShortcutsPortal : public QObject {
    Q_OBJECT
public:
    struct Shortcut {
        QString id;
        QString description;
        // In the portal's form ("LOGO+v", "CTRL+ALT+f"); empty leaves it to the desktop.
        QString preferredTrigger;
    };
    // A shortcut as the desktop bound it, with its trigger as the desktop words it.
    struct Bound {
        QString id;
        QString description;
        QString triggerDescription;
        bool operator==(const Bound&) const = default;
    };

    using Opened = std::function<void(std::unique_ptr<GlobalShortcutsPortal> portal, QString why)>;
    // Makes a session on `bus`; `opened` runs once with it, or none and why (no portal, no such
    // interface, no answer within `timeout`).
    static void open(const QDBusConnection& bus, Opened opened, std::chrono::milliseconds timeout = std::chrono::seconds(25));
    // Ends the session: the desktop lets the shortcuts go.
    ~GlobalShortcutsPortal() override;

    using BindCompletion = std::function<void(std::optional<std::vector<Bound>> bound, QString why)>;
    // Asks the desktop to bind `shortcuts`; `completion` runs once with what it bound, or none and
    // why (the user refused, no answer). The desktop may ask the user first: the wait is long.
    void bind(const std::vector<Shortcut>& shortcuts, BindCompletion completion,
              std::chrono::milliseconds timeout = std::chrono::minutes(5));

    // Runs with the id of each shortcut of this session that the user pressed.
    void setActivated(std::function<void(const QString& id)> activated) { m_activated = std::move(activated); }

    QString sessionHandle() const { return m_session; }

private Q_SLOTS:
    void activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);

private:
    GlobalShortcutsPortal(const QDBusConnection& bus, QString session);
    QDBusConnection m_bus;
    QString m_session;
    std::function<void(const QString&)> m_activated;
};
