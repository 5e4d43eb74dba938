#pragma once

// Folder trees for the folder reader and the folder scope, made on disk by the tests.

#include "FileSearch/Index/FolderEntries.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

namespace FileSearchFixtures {

inline void makeFile(const QString& path, const QByteArray& content = {})
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

inline void makeFolder(const QString& path) { ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString(); }

inline void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0) << link.toStdString();
}

// An application bundle as the build makes one.
inline void makeBundle(const QString& path) { makeFolder(path + QStringLiteral("/Contents/MacOS")); }

// Every record of a table by its name (display names included), with its flags.
inline std::map<QString, int> flagsByName(const FolderEntries& t)
{
    std::map<QString, int> out;
    for (const FolderEntries::Item& item : t.items) out[QString::fromUtf8(t.name(item))] = item.flags;
    return out;
}

// The records' names and flags in table order.
inline std::vector<std::pair<QString, int>> records(const FolderEntries& t)
{
    std::vector<std::pair<QString, int>> out;
    for (const FolderEntries::Item& item : t.items) out.emplace_back(QString::fromUtf8(t.name(item)), item.flags);
    return out;
}

}  // namespace FileSearchFixtures
