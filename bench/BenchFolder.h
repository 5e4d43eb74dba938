#pragma once

// Folders that a benchmark makes and may later remove. A benchmark removes only a folder it made
// itself: a real folder (a symbolic link is never followed to remove what it points to) holding the
// marker file that the benchmark wrote into it when it made it. Anything else at such a path stops
// the benchmark with a message naming the path, and is left as it is.

#include <QByteArray>
#include <QString>

#include <optional>

namespace benchFolder {

// The marker file inside every folder a benchmark made; it holds a state of the benchmark's choosing
// (for example that the folder's contents are complete).
inline constexpr char markerName[] = ".tovrane-bench-folder";

// The state in the marker of the folder at `path`, or nothing when no folder made by a benchmark is
// there. Only reads, so a symbolic link to such a folder is followed.
std::optional<QByteArray> state(const QString& path);

// Makes `path` an empty folder of the benchmark's own whose marker holds `state`. A folder that a
// benchmark made there earlier is removed first; anything else there stops the process.
void makeAfresh(const QString& path, const QByteArray& state);

// Replaces the state in the marker of the folder at `path`, which makeAfresh made.
void setState(const QString& path, const QByteArray& state);

// Removes the folder at `path` if a benchmark made it; nothing there is fine; anything else there
// stops the process.
void remove(const QString& path);

}  // namespace benchFolder
