#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <cstdint>
#include <optional>

// Which metadata columns a result row shows at its trailing end.
enum class FileResultColumns { none, folder, folderAndDate, all };

// The texts of one file or folder result row: its folder for display, the emphasis of matched
// terms, and the formatted date and size of its columns and tool tip. Shared by every row; main
// thread only.
class FileResultRow {
public:
    static constexpr double folderColumnWidth = 178;
    static constexpr double dateColumnWidth = 132;
    static constexpr double sizeColumnWidth = 70;

    // The folder of `path` for display: "~" for the home folder, "~/…" inside it, otherwise the
    // parent folder as it stands ("/" for an entry at the top).
    static QString fullFolder(const QString& path);
    static QString fullFolder(const QString& path, const QString& home);

    // The emphasis of `terms` in `text`: every occurrence of each non-empty term, found without
    // regard to case, semibold at `size` in the accent colour (expanded) or the primary colour.
    // Terms apply independently; ranges are on `text` itself, so a term whose case-folded form has
    // another length never shifts the emphasis.
    static QList<QTextLayout::FormatRange> highlighted(const QString& text, const QStringList& terms, double size,
                                                       const QColor& colour);

    // The modification date and time in the interface locale, short styles. One formatter is kept
    // and made again only when the interface locale's identifier changes.
    static QString formatModified(double secondsSince1970);
    // How many times the date formatter was made (tests).
    static int dateFormatterBuilds();

    // A byte count in binary units; "—" when unknown.
    static QString sizeText(const std::optional<std::int64_t>& bytes);
    // A date text or "—" when unknown.
    static QString modifiedText(const std::optional<double>& secondsSince1970);
};
