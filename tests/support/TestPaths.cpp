#include "support/TestPaths.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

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
    for (const QByteArray& raw : in.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) continue;
        ::setenv(line.left(equals).constData(), line.mid(equals + 1).constData(), 0);
    }
}

} // namespace TestPaths
