#pragma once

#include <QByteArray>
#include <QString>

// Creating a file or folder at a name only when nothing is there, decided atomically by the file
// system (so a file that appears at the name meanwhile is never replaced): data go to a temporary
// file in the same folder and are then renamed onto the name without replacing (or linked there);
// a copied file is created with O_EXCL, a copied folder with mkdir. Callers that number names try
// the next one on `exists`.
namespace NoReplaceFile {

enum class Outcome { created, exists, failed };

struct Result {
    Outcome outcome = Outcome::failed;
    QString error;  // what failed, for a log line or the user
};

Result write(const QString& path, const QByteArray& data, int mode);

// Copies a file, a folder with everything in it, or a symbolic link (as a link: links are never
// followed, at the top or inside a folder). A copy that fails half-way is removed again.
Result copy(const QString& source, const QString& destination);

// Whether anything (a dangling link included) is at the path.
bool exists(const QString& path);

}  // namespace NoReplaceFile
