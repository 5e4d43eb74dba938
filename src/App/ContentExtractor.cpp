#include "App/ContentExtractor.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void notInThisBuild()
{
    std::fputs("Tovrane: text extraction is not part of this build\n", stderr);
    std::fflush(stderr);
    std::exit(1);
}

} // namespace

std::optional<ContentExtractor::HelperRequest> ContentExtractor::helperRequest(const QStringList& arguments)
{
    static const std::pair<Kind, QString> rows[] = {
        {Kind::pdf, QStringLiteral("--extract-pdf-text")},
        {Kind::image, QStringLiteral("--extract-image-text")},
    };
    for (const auto& [kind, name] : rows) {
        const qsizetype at = arguments.indexOf(name);
        if (at < 0 || at + 1 >= arguments.size()) continue;
        return HelperRequest{kind, arguments.at(at + 1), arguments.contains(QStringLiteral("--ocr"))};
    }
    return std::nullopt;
}

void ContentExtractor::runWorker() { notInThisBuild(); }

void ContentExtractor::runHelper(Kind, const QString&, bool) { notInThisBuild(); }

void ContentExtractor::terminateAllHelpers() {}
