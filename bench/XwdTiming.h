#pragma once

#include "XServer.h"

#include <QElapsedTimer>
#include <QProcess>

// How long xwd takes to read the whole root window of `server`, in seconds; -1 when it failed.
inline double xwdSeconds(const XServer& server)
{
    QElapsedTimer timer;
    timer.start();
    QProcess xwd;
    xwd.setStandardOutputFile(QProcess::nullDevice());
    xwd.start(QStringLiteral("xwd"),
              {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-display"), server.display()});
    if (!xwd.waitForFinished(60000) || xwd.exitCode() != 0) return -1;
    return timer.nsecsElapsed() / 1e9;
}
