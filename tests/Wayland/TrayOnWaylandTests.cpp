#include "ProgramOnWayland.h"
#include "WaylandSessionSuite.h"

#include "support/StatusNotifierWatcherStandIn.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <gtest/gtest.h>

namespace tray_on_wayland_tests {

using namespace std::chrono_literals;
using StatusNotifierWatcherStandIn::itemInterface;
using StatusNotifierWatcherStandIn::watcherPath;
using StatusNotifierWatcherStandIn::watcherService;

// One row of a DBusMenu layout, with the rows under it.
struct MenuRow {
    QString label;
    QString type;
    QString toggleType;
    int toggleState = -1;
    bool visible = true;
    std::vector<MenuRow> children;
};

MenuRow readRow(const QDBusArgument& arg)
{
    MenuRow row;
    int id = 0;
    QVariantMap properties;
    arg.beginStructure();
    arg >> id >> properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        row.children.push_back(readRow(child.variant().value<QDBusArgument>()));
    }
    arg.endArray();
    arg.endStructure();
    row.label = properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_'));
    row.type = properties.value(QStringLiteral("type")).toString();
    row.toggleType = properties.value(QStringLiteral("toggle-type")).toString();
    row.toggleState = properties.value(QStringLiteral("toggle-state"), -1).toInt();
    row.visible = properties.value(QStringLiteral("visible"), true).toBool();
    return row;
}

// Each row as "label" (a separator as "—"), a submenu's rows indented under it.
QStringList rowsOf(const MenuRow& row, const QString& indent = {})
{
    QStringList rows;
    for (const MenuRow& child : row.children) {
        rows << indent + (child.type == QLatin1String("separator") ? QStringLiteral("—") : child.label);
        rows << rowsOf(child, indent + QStringLiteral("  "));
    }
    return rows;
}

const MenuRow* findRow(const MenuRow& row, const QString& label)
{
    if (row.label == label) return &row;
    for (const MenuRow& child : row.children)
        if (const MenuRow* found = findRow(child, label)) return found;
    return nullptr;
}

class TrayOnWayland : public WaylandSessionSuite {
protected:
    // A call on the session's bus, answered while the test's loop keeps serving the watcher.
    static QDBusMessage call(const QDBusConnection& bus, const QDBusMessage& message)
    {
        QDBusPendingCall pending = bus.asyncCall(message);
        waitForSession([&] { return pending.isFinished(); });
        return pending.reply();
    }
};

// With a StatusNotifier host on the session's bus, the program's item hands the host its menu over
// DBusMenu, so that a host that draws menus (Plasma, GNOME's tray extension, waybar) shows it at the
// tray: a Wayland client cannot place a popup there itself. The rows are the status menu's, the
// switches with their check marks as they stand.
TEST_F(TrayOnWayland, TheItemHandsItsMenuToTheTrayHost)
{
    const QString connectionName = QStringLiteral("tray-on-wayland");
    QDBusConnection bus = QDBusConnection::connectToBus(s_session->sessionBus(), connectionName);
    struct Disconnect {
        QString name;
        ~Disconnect() { QDBusConnection::disconnectFromBus(name); }
    } disconnect{connectionName};
    ASSERT_TRUE(bus.isConnected());
    StatusNotifierWatcherStandIn::Watcher watcher;
    struct Unregister {
        QDBusConnection& bus;
        ~Unregister()
        {
            bus.unregisterObject(watcherPath);
            bus.unregisterService(watcherService);
        }
    } unregister{bus};
    ASSERT_TRUE(bus.registerVirtualObject(watcherPath, &watcher));
    ASSERT_TRUE(bus.registerService(watcherService));

    ProgramOnWayland program(*s_session);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForSession([&] { return !watcher.items.isEmpty(); }, 30s)) << program.log().toStdString();
    const QString service = watcher.items.first().section(QLatin1Char('/'), 0, 0);

    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({itemInterface, QStringLiteral("Menu")});
    const QDBusMessage menuPath = call(bus, get);
    ASSERT_EQ(menuPath.type(), QDBusMessage::ReplyMessage) << menuPath.errorMessage().toStdString();
    const QString path = menuPath.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    ASSERT_FALSE(path.isEmpty());
    ASSERT_NE(path, QStringLiteral("/NO_DBUSMENU")) << "the item gives the host no menu";

    // A host asks before it draws the menu, as it does at each click, and says when it closed it.
    const auto open = [&] {
        QDBusMessage aboutToShow = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                                  QStringLiteral("AboutToShow"));
        aboutToShow.setArguments({0});
        call(bus, aboutToShow);
        QDBusMessage layout = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                             QStringLiteral("GetLayout"));
        layout.setArguments({0, -1, QStringList{}});
        const QDBusMessage reply = call(bus, layout);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        QDBusMessage closed = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                             QStringLiteral("Event"));
        closed.setArguments({0, QStringLiteral("closed"), QVariant::fromValue(QDBusVariant(QString())), 0u});
        call(bus, closed);
        return reply.arguments().size() == 2 ? readRow(reply.arguments().at(1).value<QDBusArgument>()) : MenuRow{};
    };
    const MenuRow root = open();
    const QStringList rows = rowsOf(root);
    // Rows of text only: the read-out's dashboard, a widget, is not an empty row there.
    EXPECT_FALSE(rows.contains(QString())) << rows.join(QLatin1Char('|')).toStdString();
    EXPECT_NE(rows.value(0), QStringLiteral("—")) << rows.join(QLatin1Char('|')).toStdString();
    // Opened again, the same rows, none twice.
    EXPECT_EQ(rowsOf(open()), rows);

    for (const QString& label : {QStringLiteral("退出 Tovrane"), QStringLiteral("设置…")}) {
        const MenuRow* row = findRow(root, label);
        ASSERT_TRUE(row) << label.toStdString();
        EXPECT_TRUE(row->visible) << label.toStdString();
    }
    const MenuRow* history = findRow(root, QStringLiteral("记录剪贴板历史"));
    ASSERT_TRUE(history);
    EXPECT_EQ(history->toggleType, QStringLiteral("checkmark"));
    EXPECT_EQ(history->toggleState, 1) << "history is recorded from the start";
}

}  // namespace tray_on_wayland_tests
