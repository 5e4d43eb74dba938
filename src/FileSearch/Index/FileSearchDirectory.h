#pragma once

#include "FileSearch/Index/DirectoryStamp.h"
#include "FileSearch/Index/FolderEntries.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The one folder reader: lists exactly one folder, leaves out what the index never keeps (file
// system bookkeeping, Windows system files on drives), stores every other name with its flags in a
// new name table, and hands back the child folders that a scan reads next. It keeps no state; any
// number of threads may read at once.
//
// Two reads: the general one, and the drive read for every path on an external volume (below one
// of the file manager's volume folders), which leaves out Windows system folders and files and can
// check a folder against its previous table instead of storing it again.
struct FileSearchDirectory {
    // Returns true when the work is to stop; called once per 256 entries, on the reading thread.
    using Cancelled = std::function<bool()>;

    // The folder's table, filled in listing order, compacted; its fingerprint is the hash of the
    // folder's stamp when one was asked for.
    FolderEntries entries;
    // The full paths of the children stored with the scanned bit, in listing order.
    QStringList subfolders;
    // The folder's stamp, taken from the open folder, when one was asked for and could be had.
    std::optional<DirectoryStamp> stamp;

    // Reads the folder at `path`: absent when it cannot be opened or listed (a symbolic link is not
    // followed) or when the read was cancelled, never a partial table.
    static std::optional<FileSearchDirectory> read(const QString& path, bool recordStamp, const Cancelled& isCancelled);
    // Reads a folder on a volume. With a previous table of the same folder that still matches the
    // listing entry by entry (names, flags, order), that very table comes back (same storage) with
    // the new fingerprint; otherwise the folder is listed afresh.
    static std::optional<FileSearchDirectory> readDrive(const QString& path, const std::optional<FolderEntries>& reusing,
                                                        bool recordStamp, const Cancelled& isCancelled);

    // Whether a file (not a folder) of this name belongs in the listing of the drive folder `folder`.
    static bool includesDriveFile(QByteArrayView name, const QString& folder);
    static bool includesDriveFile(const QString& name, const QString& folder);
    // Whether the stored table of the folder of `path` already agrees with the disk about this one
    // file (`name` is its name as it was reported), so that the folder need not be read again.
    static bool matchesDriveFile(const QString& path, QByteArrayView name, const FolderEntries& entries);
    static bool matchesDriveFile(const QString& path, const QString& name, const FolderEntries& entries);
    // Whether a scan would read the folder at `path` (it would carry the scanned bit in its
    // parent's listing).
    static bool mayReadNewFolder(const QString& path);

    // For as long as one lives on a thread, the reads on this thread open a folder by its name
    // relative to its parent folder, which stays open from one read to the next while they read
    // the children of one folder: a breadth-first walk reads the children of a folder one after
    // another, and each then costs the system one lookup instead of one per component of its path.
    // For one walk only: a folder moved meanwhile would be read where it went.
    class ParentHandles {
    public:
        ParentHandles();
        ~ParentHandles();
        ParentHandles(const ParentHandles&) = delete;
        ParentHandles& operator=(const ParentHandles&) = delete;
    };
};
