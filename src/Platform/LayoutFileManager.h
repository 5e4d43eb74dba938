#pragma once

#include "Base/Locked.h"
#include "Platform/FileManager.h"

#include <QString>
#include <QStringList>

#include <utility>

// A file manager over a layout of places that it keeps under a lock and hands out as they are:
// the home folder, the volume, application, private and Trash folders. `Layout` is a struct
// with at least those five fields (`home` and four QStringLists of those names); the rest of it is
// the deriving class's. Packages are application bundles on the real file system. Any thread.
template <typename Layout>
class LayoutFileManager : public FileManager {
public:
    Layout layout() const { return m_layout.read(); }
    void setLayout(Layout layout) { m_layout.write(std::move(layout)); }

    QString homeDirectory() const override
    {
        return m_layout.withLock([](const Layout& l) { return l.home; });
    }
    QStringList volumeFolders() const override
    {
        return m_layout.withLock([](const Layout& l) { return l.volumeFolders; });
    }
    QStringList applicationFolders() const override
    {
        return m_layout.withLock([](const Layout& l) { return l.applicationFolders; });
    }
    QStringList privateFolders() const override
    {
        return m_layout.withLock([](const Layout& l) { return l.privateFolders; });
    }
    QStringList trashFolders() const override
    {
        return m_layout.withLock([](const Layout& l) { return l.trashFolders; });
    }
    FolderRules rulesIn(const QString& folder) const override
    {
        // One lock and no copies: readers ask this for every folder they read.
        FolderRules rules;
        m_layout.withLock([&](const Layout& l) {
            addNamesIn(rules.privateNames, folder, l.privateFolders);
            addNamesIn(rules.trashNames, folder, l.trashFolders);
        });
        return rules;
    }
    bool isInApplicationFolder(const QString& folder) const override
    {
        return m_layout.withLock([&](const Layout& l) { return liesInAny(folder, l.applicationFolders); });
    }
    bool isPackage(const QString& path) const override { return isApplicationBundle(path); }

protected:
    explicit LayoutFileManager(Layout layout) : m_layout(std::move(layout)) { }

    // Mutable: a deriving class may complete the layout while it answers a question.
    mutable Locked<Layout> m_layout;
};
