#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>

// How many of this process's threads carry `name` (as the kernel keeps it: 15 bytes).
inline int threadsNamed(const QByteArray& name)
{
    int count = 0;
    for (const auto& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.left(15)) ++count;
    }
    return count;
}
