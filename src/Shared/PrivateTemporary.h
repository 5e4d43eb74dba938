#pragma once

#include <QString>

#include <optional>

// A temporary folder that only this user can enter: the user's runtime folder when it is private,
// else "tovrane-<uid>" in the system's temporary folder, made with mode 0700 and accepted only when
// it is a real folder of this user's with no access for others (the system's temporary folder is
// shared between users). Absent when neither can be had.
namespace PrivateTemporary {

std::optional<QString> folder();

// Whether `path` is a real folder (not a link) owned by this user with no access for others.
bool isPrivateFolder(const QString& path);

} // namespace PrivateTemporary
