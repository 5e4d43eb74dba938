#pragma once

#include <QString>

#include <array>
#include <optional>

struct FileSearchResult;

// The order of the results.
class FileSearchOrder {
public:
    enum Case { relevance, nameAscending, nameDescending, folder, folderDescending, newest, oldest, largest, smallest };

    constexpr FileSearchOrder(Case c = relevance) : m_case(c) { }
    static constexpr std::array<Case, 9> allCases{relevance, nameAscending, nameDescending, folder,  folderDescending,
                                                  newest,    oldest,        largest,        smallest};

    Case value() const { return m_case; }
    bool operator==(const FileSearchOrder&) const = default;

    QString rawValue() const;
    static std::optional<FileSearchOrder> fromRawValue(const QString& raw);
    QString title() const;

    // Whether `a` comes before `b`: by the order's key, then by path (code points of the composed
    // forms). A strict weak ordering for every input, fit for std::sort: a result never precedes
    // one with the same path, and a score or time that is not a number ranks after every number.
    bool precedes(const FileSearchResult& a, const FileSearchResult& b) const;

    // The folder holding `path`: its last component removed, trailing slashes ignored; "/" for
    // an entry at the root, empty for a bare name.
    static QString parentFolder(const QString& path);

private:
    Case m_case;
};
