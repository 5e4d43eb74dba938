#pragma once

#include "XServerSuite.h"

#include "Base/Geometry.h"
#include "Platform/Linux/X11Desktop.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace x11tests {

// One X server with openbox per suite; desktop entries of the test's own.
class X11Fixture : public XServerSuite {
protected:
    void SetUp() override
    {
        XServerSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        QDir().mkpath(m_data.file(QStringLiteral("applications")));
        writeEntry(QStringLiteral("org.example.Terminal"), "Name=Terminal\nName[zh_CN]=终端\nStartupWMClass=XTerm\n");
        writeEntry(QStringLiteral("clock"), "Name=Clock\nName[zh_CN]=时钟\n");
        auto connection = X11Connection::open(s_server->display());
        ASSERT_TRUE(connection);
        m_desktop = std::make_shared<X11Desktop>(std::move(connection), DesktopEntries({m_data.path()}),
                                                 QLocale(QLocale::Chinese, QLocale::China));
    }

    void TearDown() override
    {
        // The next test of the suite starts on a desktop without this test's windows.
        if (s_server) s_server->endClients();
    }

    void writeEntry(const QString& id, const QByteArray& body)
    {
        QFile f(m_data.file(QStringLiteral("applications/%1.desktop").arg(id)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nExec=true\n" + body);
    }

    // The managed window of a process, once the window manager lists it.
    X11Connection::Window windowOf(int pid)
    {
        X11Connection::Window found = 0;
        waitUntil([&] {
            for (const auto& c : m_desktop->clients())
                if (c.pid == pid) found = c.window;
            return found != 0;
        });
        return found;
    }

    // The test's own Qt client program (see tests/X11Programs/QtClient.cpp).
    static QString qtClient() { return QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_qt_client"); }

    // An image of the whole screen (a PNG in the test's folder; its path), also left as
    // build/screenshots/x11/<name>.png for a reviewer.
    QString grabScreen(const QString& name)
    {
        const QString path = m_data.file(name + QStringLiteral(".png"));
        const int grabber = s_server->spawn({qtClient(), QStringLiteral("--grab"), path},
                                            {QStringLiteral("QT_QPA_PLATFORM=xcb")});
        waitUntil([&] { return s_server->ended(grabber); });
        const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/x11");
        QDir().mkpath(folder);
        QFile::remove(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        QFile::copy(path, folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        return path;
    }

    TempFolder m_data;
    std::shared_ptr<X11Desktop> m_desktop;
};

// What xwininfo reports for the window manager's frame around a client window.
inline Rect frameBoundsByXwininfo(XServer& server, X11Connection::Window window)
{
    const auto field = [](const QString& text, const char* name) {
        const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return re.match(text).captured(1).toDouble();
    };
    const QString tree = server.run(
        {QStringLiteral("xwininfo"), QStringLiteral("-children"), QStringLiteral("-id"), QString::number(window)});
    const QString parent = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(tree).captured(1);
    const QString info = server.run({QStringLiteral("xwininfo"), QStringLiteral("-id"), parent});
    return Rect(field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y"), field(info, "Width"),
                field(info, "Height"));
}

}  // namespace x11tests
