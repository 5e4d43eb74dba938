#pragma once

#include "Clipboard/Panel/ClipboardHistoryRecords.h"
#include "ClipboardStore/ClipboardFilter.h"
#include "ClipboardStore/ClipboardFingerprint.h"
#include "ClipboardStore/ClipboardResults.h"

#include <QHash>

#include <map>
#include <optional>
#include <set>
#include <vector>

// Turns the panel's results into one descriptor per row: the section labels, the one-line
// previews (cached per item while its fingerprint stays the same) and, for a searched picture,
// the line of its recognised text that matches the query.
class ClipboardHistoryDescriptors {
public:
    // Kept for every row the panel has shown: the fingerprint in its compact form (no string of
    // 64 digits for each).
    struct CachedPreview {
        ClipboardFingerprint fingerprint;
        QString text;
    };
    struct Context {
        std::optional<QUuid> activeGroupID;
        ClipboardFilter filter;
        QString query;
    };

    // `previous`: the rows last built, whose previews are taken where the same item comes in the
    // same order (the cache is asked for the others).
    std::vector<RowDescriptor> build(const ClipboardResults& results, const Context& context,
                                     const std::vector<RowDescriptor>& previous = {});
    // The same, taking over the rows of `previous` (built for `shown`) whose record is the very
    // record of a row of `results` (one state of the history, the same address) instead of
    // copying them; `taken`, when given, tells which rows of `previous` were taken.
    std::vector<RowDescriptor> buildTaking(const ClipboardResults& results, const Context& context, const ClipboardResults& shown,
                                           std::vector<RowDescriptor>& previous, std::vector<bool>* taken = nullptr);
    // Makes the rows of `rows` (built for `results` under `context`) that `taken` marks whole
    // again: taken back from `current` (built for `shown`) where it holds the same record, else
    // made anew.
    void giveBack(std::vector<RowDescriptor>& rows, const std::vector<bool>& taken, const ClipboardResults& results,
                  const Context& context, const ClipboardResults& shown, std::vector<RowDescriptor>& current);

    // The first line of `imageText` holding the trimmed query (case-insensitive in the interface
    // locale), else its first line; none for a blank query or no lines.
    static std::optional<QString> matchedImageLine(const std::optional<QString>& imageText, const QString& query);

    // Rows in `visibleIDs` numbered 1 to 9 in result order.
    static std::map<QUuid, int> quickPasteMap(const std::vector<RowDescriptor>& descriptors, const std::set<QUuid>& visibleIDs);

    const QHash<QUuid, CachedPreview>& previewCache() const { return m_previewCache; }

private:
    // `owned`, when given, is `previous` itself, built for `shown`: its rows may be taken, and
    // `taken` marks those that were.
    std::vector<RowDescriptor> make(const ClipboardResults& results, const Context& context,
                                    const std::vector<RowDescriptor>& previous, std::vector<RowDescriptor>* owned,
                                    const ClipboardResults* shown, std::vector<bool>* taken);
    // The section title of row `i` of `results`: "已固定" on the first row of a list that starts
    // pinned, "最近" on the first unpinned row after pinned ones (not in a group or the pinned tab).
    static std::optional<QString> sectionTitle(const ClipboardResults& results, const Context& context, std::size_t i);
    // What a row takes from its place `i` in `results` and from the query: its index, its section
    // title and, for a picture, the line of its text that matches.
    static void place(RowDescriptor& row, const ClipboardResults& results, const Context& context, std::size_t i);
    QString previewFor(const ClipboardItem& item, const RowDescriptor* previous);

    QHash<QUuid, CachedPreview> m_previewCache;
    std::size_t m_largestResults = 0;  // the most rows a build has had
};
