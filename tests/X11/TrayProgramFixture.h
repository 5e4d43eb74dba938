#pragma once

#include "ProgramOnX11.h"
#include "X11Fixture.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <vector>

namespace x11tests {

// The program from its bundle, for a user whose home is a fresh folder, on a desktop with trayer
// docked at the bottom right; its log gathered as it runs, and the program ended after each test.
class TrayProgramFixture : public X11Fixture {
protected:
    // Skips the test when one of `tools` is missing, then starts trayer.
    void startDesktop(std::initializer_list<const char*> tools)
    {
        for (const char* tool : tools)
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
        s_server->spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                         QStringLiteral("--height"), QStringLiteral("28")});
    }

    void TearDown() override
    {
        if (HasFailure()) std::cerr << "The program's log:\n" << m_log.toStdString() << std::endl;
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_app.processId()), SIGTERM);
            if (!m_app.waitForFinished(10000)) m_app.kill();
        }
        X11Fixture::TearDown();
    }

    // Starts the program with `arguments` and waits until its event tap runs and its icon has docked
    // in the tray; `environment` ("NAME=value") is added to the program's.
    void startProgram(const QStringList& environment = {}, const QStringList& arguments = {})
    {
        const QString program = TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane");
        ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
        QProcessEnvironment env = programEnvironment(*s_server, m_home);
        for (const QString& pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        m_app.setProcessEnvironment(env);
        m_app.start(program, arguments);
        ASSERT_TRUE(m_app.waitForStarted());
        ASSERT_TRUE(logged(QStringLiteral("事件拦截已启动")));
        // Docked: inside trayer's panel (which grows to take it in, the icon first placed outside
        // it), and settled there.
        std::optional<Docked> docked, previous;
        ASSERT_TRUE(waitUntil([&] {
            previous = docked;
            docked = dockedIcon(*s_server);
            return docked && !docked->icon.isEmpty() && docked->panel.contains(docked->icon) && previous
                   && previous->icon == docked->icon && previous->panel == docked->panel;
        })) << "the icon did not dock in the tray";
        m_icon = docked->icon;
    }

    // Whether the program's log holds `text`, waiting for it up to 10 s.
    bool logged(const QString& text)
    {
        return waitUntil([&] {
            drain();
            return m_log.contains(text);
        });
    }

    // Adds what the program has printed so far to the log.
    void drain()
    {
        while (m_app.waitForReadyRead(0)) { }
        m_log += QString::fromUtf8(m_app.readAllStandardError());
        m_log += QString::fromUtf8(m_app.readAllStandardOutput());
    }

    // The program's viewable top-level windows of more than 100 × 100 (menus, capture panels).
    std::vector<XWindow> bigOwnWindows()
    {
        std::vector<XWindow> found;
        for (const XWindow& w : windowTree(*s_server))
            if (w.name == QLatin1String("Tovrane") && w.frame.width() > 100 && w.frame.height() > 100
                && s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-id"), w.id}).contains(QLatin1String("IsViewable")))
                found.push_back(w);
        return found;
    }

    // The whole screen through ImageMagick's import, also left as
    // build/screenshots/capture/x11-<name>.png for a reviewer.
    QImage grabRoot(const QString& name)
    {
        // Kept out of the program's home, which its file index and content index read.
        const QString path = m_grabs.file(name + QStringLiteral(".png"));
        s_server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), path});
        QImage image(path);
        const QString shots = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
        QDir().mkpath(shots);
        image.save(shots + QStringLiteral("/x11-") + name + QStringLiteral(".png"));
        return image;
    }

    TempFolder m_home;
    TempFolder m_grabs;
    QProcess m_app;
    QRect m_icon;
    QString m_log;
};

}  // namespace x11tests
