#include "support/TestPaths.h"

#include <QByteArray>
#include <QFile>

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
        const bool refinesPlainOffscreen =
            name == "QT_QPA_PLATFORM" && qgetenv("QT_QPA_PLATFORM") == "offscreen" && value.startsWith("offscreen:");
        ::setenv(name.constData(), value.constData(), refinesPlainOffscreen ? 1 : 0);
    }
}

} // namespace TestPaths
