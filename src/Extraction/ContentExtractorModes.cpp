// The program's extraction start-up modes: the worker and the one-shot extraction.
#include "Extraction/ContentExtractor.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void extractionModeUnavailable()
{
    std::fputs("Tovrane: text extraction is not part of this build\n", stderr);
    std::fflush(stderr);
    std::exit(1);
}

} // namespace

const QList<std::pair<ContentExtractor::Kind, QString>>& ContentExtractor::helperArguments()
{
    static const QList<std::pair<Kind, QString>> rows = {
        {Kind::pdf, QStringLiteral("--extract-pdf-text")},
        {Kind::image, QStringLiteral("--extract-image-text")},
    };
    return rows;
}

std::optional<ContentExtractor::HelperRequest> ContentExtractor::helperRequest(const QStringList& arguments)
{
    for (const auto& [kind, name] : helperArguments()) {
        const qsizetype at = arguments.indexOf(name);
        if (at < 0 || at + 1 >= arguments.size()) continue;
        return HelperRequest{kind, arguments.at(at + 1), arguments.contains(QStringLiteral("--ocr"))};
    }
    return std::nullopt;
}

void ContentExtractor::runWorker() { extractionModeUnavailable(); }

void ContentExtractor::runHelper(Kind, const QString&, bool) { extractionModeUnavailable(); }

void ContentExtractor::terminateAllHelpers() {}
