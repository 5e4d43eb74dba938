// The sensitive-text detector: recognised lines rebuilt from their symbols, so that a match of the
// contact pattern maps back to the boxes of its characters.
#include "Extraction/CaptureRedaction.h"

#include "Base/SerialQueue.h"
#include "Extraction/TextEngines.h"

#include <QImage>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// E-mail local part, "@" with at most one space on either side, the domain (labels with at most
// one space after each dot), or a mobile number of 3-4-4 digits with an optional +86.
const char16_t* const contactPattern = u"(?<![a-z0-9._%+@-])[a-z0-9_%+-]+(?:\\.[a-z0-9_%+-]+)*[\\p{Zs}]?@[\\p{Zs}]?"
                                       u"(?:(?:"
                                       u"[a-z0-9](?:[a-z0-9-]*[a-z0-9])?"
                                       u"\\.)+[a-z]{2,}|(?:"
                                       u"[a-z0-9](?:[a-z0-9-]*[a-z0-9])?"
                                       u"\\.[\\p{Zs}]?)+[a-z]{2,})(?![a-z0-9@-])"
                                       u"|"
                                       u"(?<![a-z0-9+@])(?:\\+86[\\p{Zs}-]*)?1[3-9][0-9][\\p{Zs}-]?[0-9]{4}[\\p{Zs}-]?[0-9]{4}(?!"
                                       u"[a-z0-9@])";

const icu::RegexPattern* contacts()
{
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString(contactPattern), UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_FAILURE(status)) compiled.reset();
        return compiled;
    }();
    return pattern.get();
}

using Box = TextEngines::Box;

}  // namespace

SerialQueue& CaptureRedaction::queue()
{
    static SerialQueue shared(QStringLiteral("Tovrane.CaptureRedaction"));
    return shared;
}

QList<std::pair<int, int>> CaptureRedaction::contactMatches(const QString& text)
{
    QList<std::pair<int, int>> matches;
    const icu::RegexPattern* pattern = contacts();
    if (!pattern) return matches;
    const icu::UnicodeString input(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) return matches;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status)) break;
        matches.append({start, end - start});
    }
    return matches;
}

std::optional<QList<CaptureRedaction::Rect>> CaptureRedaction::recognizeInProcess(const QImage& image, QString* error)
{
    QString failure;
    TextEngines* engines = TextEngines::shared(&failure);
    if (!engines) {
        if (error) *error = QStringLiteral("文字识别引擎无法加载（%1）").arg(failure);
        return std::nullopt;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const double width = rgb.width();
    const double height = rgb.height();
    std::vector<TextEngines::SymbolLine> lines;
    switch (engines->recognizeSymbols(rgb, 96, lines)) {
    case TextEngines::Failure::none: break;
    case TextEngines::Failure::languageData:
        if (error) *error = QStringLiteral("文字识别引擎无法加载语言数据（eng）");
        return std::nullopt;
    case TextEngines::Failure::recognition:
        if (error) *error = QStringLiteral("文字识别失败");
        return std::nullopt;
    }

    QList<Rect> result;
    for (const TextEngines::SymbolLine& line : lines) {
        for (const auto& [start, length] : contactMatches(line.text)) {
            std::optional<Box> span;
            for (int i = start; i < start + length && i < int(line.unitBoxes.size()); ++i) {
                const std::optional<Box>& unit = line.unitBoxes[std::size_t(i)];
                if (!unit) continue;
                span = span ? Box{std::min(span->left, unit->left), std::min(span->top, unit->top),
                                  std::max(span->right, unit->right), std::max(span->bottom, unit->bottom)}
                            : *unit;
            }
            const Box box = span.value_or(line.lineBox);
            // From top-left pixel edges to the lower-left origin.
            const double x = box.left;
            const double boxHeight = box.bottom - box.top;
            const double y = height - box.bottom;
            const double pad = std::max(2.0, 0.16 * boxHeight);
            const double x0 = std::max(0.0, std::floor(x - pad));
            const double y0 = std::max(0.0, std::floor(y - pad));
            const double x1 = std::min(width, std::ceil(x + (box.right - box.left) + pad));
            const double y1 = std::min(height, std::ceil(y + boxHeight + pad));
            if (x1 > x0 && y1 > y0) result.append(Rect{x0, y0, x1 - x0, y1 - y0});
        }
    }
    return result;
}
