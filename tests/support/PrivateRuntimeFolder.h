#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// Points XDG_RUNTIME_DIR at a fresh private folder for its lifetime and puts the old value back
// afterwards. Self-test groups make their folders in the private temporary folder, which is shared
// by every process of this user otherwise: other test processes running the same group at the
// same time neither see this test's folders nor show up in its checks.
class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder() : m_saved(qgetenv("XDG_RUNTIME_DIR")), m_hadOne(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path()));
    }
    ~PrivateRuntimeFolder()
    {
        if (m_hadOne)
            qputenv("XDG_RUNTIME_DIR", m_saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

private:
    QTemporaryDir m_folder;  // made with owner-only access
    QByteArray m_saved;
    bool m_hadOne;
};
