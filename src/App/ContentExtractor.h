#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The text-extraction entry points of the program's executable. Text extraction is not part of
// this build yet: the worker and the one-shot helper say so on standard error and exit with 1.
namespace ContentExtractor {

enum class Kind { pdf, image };

struct HelperRequest {
    Kind kind = Kind::pdf;
    QString path;
    bool ocr = false;
    bool operator==(const HelperRequest&) const = default;
};

inline const QString workerSwitch = QStringLiteral("--extract-worker");

// A one-shot extraction named by the arguments: "--extract-pdf-text" or "--extract-image-text"
// followed by another argument (the path); "--ocr" anywhere sets the flag. A switch in last
// position does not count.
std::optional<HelperRequest> helperRequest(const QStringList& arguments);

// Never return.
[[noreturn]] void runWorker();
[[noreturn]] void runHelper(Kind kind, const QString& path, bool ocr);

// Ends every worker process (there are none in this build).
void terminateAllHelpers();

} // namespace ContentExtractor
