// The keyboard and mouse settings pages over a real X server's devices: the mouse page lists the
// slave pointers that `xinput list` shows but the XTEST one, and the keyboard page a slave keyboard once it has been
// typed on, as a Windows keyboard (its driver gives no vendor number).

#include "XServer.h"

#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

class SettingsDevicesOnX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        s_server = XServer::start(&why).release();
        if (!s_server) s_why = new QString(why);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        delete s_why;
        s_why = nullptr;
    }
    void SetUp() override
    {
        if (!s_server) SKIP_OR_FAIL_WITHOUT_X_SERVER(*s_why);
    }

    // The slave devices of one kind, by name, as `xinput list` shows them.
    static std::set<QString> slaves(const QString& kind)
    {
        std::set<QString> found;
        static const QRegularExpression line(QStringLiteral("^\\W*(.+?)\\s+id=\\d+\\s+\\[slave\\s+(keyboard|pointer)"));
        for (const QString& l : s_server->run({QStringLiteral("xinput"), QStringLiteral("list")}).split(QLatin1Char('\n'))) {
            const auto m = line.match(l);
            if (m.hasMatch() && m.captured(2) == kind) found.insert(m.captured(1).trimmed());
        }
        return found;
    }

    static inline XServer* s_server = nullptr;
    static inline QString* s_why = nullptr;
};

TEST_F(SettingsDevicesOnX11Test, ThePagesListTheServersPointersAndTheKeyboardsTypedOn)
{
    TempFolder home;
    const QStringList environment = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("HOME=") + home.path(),
                                     QStringLiteral("XDG_CONFIG_HOME=") + home.path() + QStringLiteral("/config"),
                                     QStringLiteral("XDG_DATA_HOME=") + home.path() + QStringLiteral("/data")};
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_settings_devices_helper");
    const QString shown = home.file(QStringLiteral("shown.txt"));
    const int pid = s_server->spawn({helper, shown}, environment);
    // The rows of one kind the pages show, from the helper's latest complete report.
    const auto rows = [&](const QString& kind) {
        std::set<QString> found;
        QFile file(shown);
        if (!file.open(QIODevice::ReadOnly)) return found;
        const QString text = QString::fromUtf8(file.readAll());
        if (!text.endsWith(QStringLiteral("end\n"))) return found;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            if (parts.size() >= 2 && parts[0] == kind) found.insert(parts.mid(1).join(QLatin1Char('\t')));
        }
        return found;
    };

    // The XTEST pointer, which programs move, is no mouse of the user's.
    std::set<QString> pointers = slaves(QStringLiteral("pointer"));
    ASSERT_TRUE(pointers.erase(QStringLiteral("Virtual core XTEST pointer")));
    ASSERT_FALSE(pointers.empty());
    EXPECT_TRUE(waitUntil([&] { return rows(QStringLiteral("mouse")) == pointers; }, std::chrono::seconds(60)))
        << "pointers shown: " << rows(QStringLiteral("mouse")).size();
    EXPECT_TRUE(rows(QStringLiteral("keyboard")).empty()) << "no keyboard typed on yet";

    // xdotool types on the XTEST keyboard.
    const QString xtest = QStringLiteral("Virtual core XTEST keyboard");
    ASSERT_TRUE(slaves(QStringLiteral("keyboard")).count(xtest));
    const std::set<QString> typedOn{xtest + QStringLiteral("\twindows")};
    EXPECT_TRUE(waitUntil(
        [&] {
            s_server->xdotool({QStringLiteral("type"), QStringLiteral("ab")});
            return rows(QStringLiteral("keyboard")) == typedOn;
        },
        std::chrono::seconds(60)));
    s_server->kill(pid);
}

}  // namespace
