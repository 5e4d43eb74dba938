#include "Updates/ReleaseNotes.h"

#include "Shared/Text.h"

#include <QStringList>

#include <string>
#include <string_view>

namespace {

bool isFullWidthSentenceEnd(const QString& character)
{
    return character == QStringLiteral("。") || character == QStringLiteral("！") || character == QStringLiteral("？");
}

bool holdsChineseCharacter(const QString& text)
{
    for (const char32_t c : Text::scalars(text))
        if (c >= 0x3400 && c <= 0x9FFF) return true;
    return false;
}

// The lines of `notes`, cut at every line-break scalar (so CR LF leaves an empty line between).
QStringList noteLines(const QString& notes)
{
    QStringList lines;
    std::u32string line;
    for (const char32_t c : Text::scalars(notes)) {
        if (Text::isNewline(c)) {
            lines.append(Text::fromScalars(line));
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    lines.append(Text::fromScalars(line));
    return lines;
}

bool isBlankLine(const QString& line) { return Text::trimmingWhitespace(line).isEmpty(); }

// Emoji scalars of a highlight's symbol: at or above U+0080 with the Emoji property, variation
// selectors and the zero-width joiner.
bool isSymbolScalar(char32_t c)
{
    if (c == 0x200D) return true;
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
    return c >= 0x80 && Text::isEmoji(c);
}

struct CollectedItem {
    QString zh;
    QStringList en;
};

}  // namespace

std::optional<std::pair<QString, QString>> ReleaseNotes::splitLanguages(const QString& paragraph)
{
    const std::vector<int> bounds = Text::graphemeBoundaries(paragraph);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const QString character = paragraph.mid(bounds[i], bounds[i + 1] - bounds[i]);
        if (!isFullWidthSentenceEnd(character)) continue;
        const QString rest = Text::trimmingWhitespace(paragraph.mid(bounds[i + 1]));
        if (rest.isEmpty() || holdsChineseCharacter(rest)) continue;
        return std::pair{Text::trimmingWhitespace(paragraph.left(bounds[i + 1])), rest};
    }
    return std::nullopt;
}

QString ReleaseNotes::summary(const QString& notes, bool chinese)
{
    const QStringList lines = noteLines(notes);
    qsizetype first = 0;
    while (first < lines.size() && isBlankLine(lines[first])) ++first;
    if (first == lines.size()) return {};
    if (Text::hasPrefix(lines[first], QStringLiteral("#"))) return {};
    QStringList paragraph;
    for (qsizetype i = first; i < lines.size() && !isBlankLine(lines[i]); ++i)
        paragraph.append(Text::trimmingWhitespace(lines[i]));
    const QString joined = paragraph.join(u' ');
    const auto split = splitLanguages(joined);
    if (!split) return joined;
    return chinese ? split->first : split->second;
}

std::vector<ReleaseNotes::Highlight> ReleaseNotes::highlights(const QString& notes, bool chinese)
{
    const QStringList lines = noteLines(notes);
    qsizetype heading = 0;
    while (heading < lines.size()
           && !(Text::hasPrefix(lines[heading], QStringLiteral("## "))
                && Text::caseInsensitiveContains(lines[heading], QStringLiteral("what's new"))))
        ++heading;
    if (heading == lines.size()) return {};

    std::vector<CollectedItem> items;
    for (qsizetype i = heading + 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (Text::hasPrefix(line, QStringLiteral("#"))) break;
        if (Text::hasPrefix(line, QStringLiteral("- "))) {
            items.push_back({Text::trimmingWhitespace(line.mid(2)), {}});
        } else if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !items.empty()) {
            const QString text = Text::trimmingWhitespace(line);
            if (!text.isEmpty()) items.back().en.append(text);
        }
    }

    std::vector<Highlight> result;
    result.reserve(items.size());
    for (const CollectedItem& item : items) {
        QString symbol;
        QString body = item.zh;
        const qsizetype space = item.zh.indexOf(u' ');
        if (space > 0) {
            const QString head = item.zh.left(space);
            const std::u32string scalars = Text::scalars(head);
            bool allSymbol = true;
            for (const char32_t c : scalars) allSymbol = allSymbol && isSymbolScalar(c);
            if (allSymbol) {
                symbol = head;
                body = item.zh.mid(space + 1);
            }
        }
        const QString text = chinese || item.en.isEmpty() ? body : item.en.join(u' ');
        result.push_back({symbol, text});
    }
    return result;
}
