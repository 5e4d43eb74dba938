#pragma once

#include "FileSearch/Index/ContentIndexScope.h"
#include "FileSearch/Index/FolderEntries.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class IndexedFolders;

// What the file-name index tells the content index: the folders it covers, the documents it
// found, and what is gone. Every call returns at once; the content index does the work on its
// own queue.
class ContentIndexLink {
public:
    using Scope = ContentIndexScope;

    virtual ~ContentIndexLink() = default;

    // The roots whose documents may be searched.
    virtual void setSearchRoots(const QStringList& roots) = 0;
    // Checks every document of every content-indexed folder of the tables.
    virtual void sync(const QHash<QString, FolderEntries>& folders) = 0;
    virtual void sync(const IndexedFolders& folders) = 0;
    // Checks the given documents; within the scopes, drops the documents not among them.
    virtual void sync(const QStringList& files, const std::vector<Scope>& scopes) = 0;
    // Within the scopes, drops the documents that the tables no longer list.
    virtual void removeMissing(const IndexedFolders& folders, const std::vector<Scope>& scopes) = 0;
    // Drops every document outside all roots.
    virtual void prune(const QStringList& keeping) = 0;
};
