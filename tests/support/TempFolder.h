#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// A temporary folder removed with the fixture. Where none can be made (a full disk) the test
// program ends at once: with an empty path every file of the test would land in the working folder.
class TempFolder {
public:
    TempFolder()
    {
        if (!m_dir.isValid()) qFatal("no temporary folder could be made: %s", qPrintable(m_dir.errorString()));
        m_dir.setAutoRemove(true);
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
