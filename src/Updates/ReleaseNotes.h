#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Reading release notes: an optional opening paragraph in Chinese followed by its English
// translation, then a "## What's New" section of "- " bullets in Chinese, each optionally led by an
// emoji and a space, with its English translation on indented lines after it. Pure; any thread.
namespace ReleaseNotes {

struct Highlight {
    QString symbol;  // a leading emoji, or empty
    QString text;
    bool operator==(const Highlight&) const = default;
};

// (Chinese part, English part) split at the first full-width sentence end after which the trimmed
// rest is not empty and holds no Chinese character; none when no sentence end qualifies.
std::optional<std::pair<QString, QString>> splitLanguages(const QString& paragraph);
// The opening paragraph in the wanted language; empty when the notes open with a heading.
QString summary(const QString& notes, bool chinese);
// The items of the first "## " heading that contains "what's new" (any letter case).
std::vector<Highlight> highlights(const QString& notes, bool chinese);

}  // namespace ReleaseNotes
