#pragma once

#include "FileSearch/Query/FileSearchMetadata.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class FileSearchCalendar;

// The filter tokens typed into a query: !text excludes names containing text, *.pdf and
// ext:jpg,png keep files with those extensions, size:>10mb and dm:7d filter by size and date.
struct FileSearchFilters {
    // A closed range of bytes.
    struct SizeRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        bool contains(std::int64_t bytes) const { return lower <= bytes && bytes <= upper; }
        bool operator==(const SizeRange&) const = default;
    };

    // UTF-8 of "." + a lower-case extension; first-typed order, no duplicates.
    std::vector<std::string> suffixes;
    // UTF-8 of each lower-case excluded text.
    std::vector<std::string> excluded;
    // Every range must hold a result's size.
    std::vector<SizeRange> sizes;
    // Seconds since 1970: a result must have been modified at or after it.
    std::optional<double> modifiedSince;

    bool operator==(const FileSearchFilters&) const = default;
    bool isEmpty() const { return suffixes.empty() && excluded.empty() && sizes.empty() && !modifiedSince; }

    // The query without its filter tokens, and the filters.
    struct Parsed;
    // Takes the filter tokens out of `text`; a literal (quoted) query is never parsed. Dates count
    // from the host's current time in the user's current calendar.
    static Parsed parse(const QString& text, bool literal);
    static Parsed parse(const QString& text, bool literal, double now, const FileSearchCalendar& calendar);

    // The date and size filters for one candidate; absent metadata fails either.
    bool accepts(const std::optional<FileSearchMetadata>& metadata) const;

private:
    static std::optional<SizeRange> sizeRange(const QString& rest);
    static std::optional<double> modificationStart(const QString& rest, double now, const FileSearchCalendar& calendar);
};

struct FileSearchFilters::Parsed {
    QString words;
    FileSearchFilters filters;
    bool operator==(const Parsed&) const = default;
};
