#include "support/TestPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace TestPaths {

QString required(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        ADD_FAILURE() << name << " is not set: run the tests through ctest, or keep the .env file beside the executable";
    return value;
}

void loadEnvironmentFile(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return;
    // A later line names what the executable sets for itself over the defaults of every test
    // executable before it, as CTest applies the same list.
    std::map<QByteArray, QByteArray> values;
    for (const QByteArray& raw : in.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) continue;
        values[line.left(equals)] = line.mid(equals + 1);
    }
    for (const auto& [name, value] : values) {
        // Every run exports the plain offscreen platform; an executable that needs a screen of its
        // own (a configfile) refines it. Any other platform the caller chose (xcb, for a run on an
        // X server) stands.
        const bool refinesPlainOffscreen = name == "QT_QPA_PLATFORM" && qgetenv("QT_QPA_PLATFORM") == "offscreen"
                                           && value.startsWith("offscreen:");
        ::setenv(name.constData(), value.constData(), refinesPlainOffscreen ? 1 : 0);
    }
}

void useOwnDesktop()
{
    static const char marker[] = "TOVRANE_TEST_OWN_DESKTOP";
    if (qEnvironmentVariableIsSet(marker)) return;
    // Removed when the process ends.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tovrane-test-desktop-XXXXXX"));
    if (!folder.isValid()) {
        ADD_FAILURE() << "no folder for the test's desktop";
        return;
    }
    const auto made = [&](const QString& name) {
        const QString path = folder.filePath(name);
        QDir().mkpath(path);
        return QFile::encodeName(path);
    };
    ::setenv("XDG_CONFIG_HOME", made(QStringLiteral("config")).constData(), 1);
    ::setenv("XDG_DATA_HOME", made(QStringLiteral("data")).constData(), 1);
    ::setenv("XDG_CACHE_HOME", made(QStringLiteral("cache")).constData(), 1);
    ::setenv("XDG_STATE_HOME", made(QStringLiteral("state")).constData(), 1);
    ::setenv("XDG_CONFIG_DIRS", made(QStringLiteral("etc-xdg")).constData(), 1);
    const QByteArray share = made(QStringLiteral("share"));
    for (const char* shared : {"mime", "icons", "themes", "glib-2.0"})
        QFile::link(QStringLiteral("/usr/share/") + QLatin1String(shared),
                    QFile::decodeName(share) + QLatin1Char('/') + QLatin1String(shared));
    ::setenv("XDG_DATA_DIRS", share.constData(), 1);
    ::setenv("XCURSOR_PATH", (share + "/icons").constData(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS",
             ("unix:path=" + QFile::encodeName(folder.filePath(QStringLiteral("no-session-bus")))).constData(), 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                             "DESKTOP_SESSION", "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER", "XCURSOR_THEME", "XCURSOR_SIZE",
                             "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "GTK_THEME"})
        ::unsetenv(name);
    ::setenv(marker, "1", 1);
}

}  // namespace TestPaths
