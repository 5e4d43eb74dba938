#pragma once

#include <QString>

// The device's sharing identity, kept in its folder. Only the folder is known so far.
class SyncIdentityStore {
public:
    explicit SyncIdentityStore(QString directory) : m_directory(std::move(directory)) {}
    const QString& directory() const { return m_directory; }

private:
    QString m_directory;
};
