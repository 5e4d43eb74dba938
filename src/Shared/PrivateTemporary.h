#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A temporary folder that only this user can enter: the user's runtime folder when it is private,
// else "tovrane-<uid>" in the system's temporary folder, made with mode 0700 and accepted only when
// it is a real folder of this user's with no access for others (the system's temporary folder is
// shared between users). Absent when neither can be had.
namespace PrivateTemporary {

std::optional<QString> folder();

// Whether `path` is a real folder (not a link) owned by this user with no access for others.
bool isPrivateFolder(const QString& path);

// A folder made by this process, known by where it is and what it is (device and inode), so that
// whatever is put in its place later is never taken for it.
struct MadeFolder {
    QString path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const MadeFolder&) const = default;
};

// Makes the folder `name` inside folder() with mode 0700, exclusively: an existing entry of that
// name (a folder, a file or a link) is an error, never reused. Absent on any failure (logged).
std::optional<MadeFolder> makeFolder(const QString& name);
// As makeFolder, under `stem` or, while an entry of that name is there (another run made it),
// the first free of "stem-2", "stem-3", … (at most 100 names in all).
std::optional<MadeFolder> makeFreeFolder(const QString& stem);
// Removes the folder with everything in it, only while it is still the one made: the same device
// and inode, a real folder (not a link) of this user's with no access for others. Anything else is
// left alone with a log line. True when the folder is gone afterwards.
bool removeFolder(const MadeFolder& folder);

}  // namespace PrivateTemporary
