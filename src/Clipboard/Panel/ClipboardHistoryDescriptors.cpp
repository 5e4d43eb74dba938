#include "Clipboard/Panel/ClipboardHistoryDescriptors.h"

#include "Clipboard/Panel/ClipboardRowRules.h"
#include "Shared/Localization.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

std::vector<RowDescriptor> ClipboardHistoryDescriptors::build(const ClipboardResults& results, const Context& context,
                                                              const std::vector<RowDescriptor>& previous)
{
    return make(results, context, previous, nullptr, nullptr, nullptr);
}

std::vector<RowDescriptor> ClipboardHistoryDescriptors::buildTaking(const ClipboardResults& results, const Context& context,
                                                                    const ClipboardResults& shown,
                                                                    std::vector<RowDescriptor>& previous,
                                                                    std::vector<bool>* taken)
{
    if (taken) taken->assign(previous.size(), false);
    // Rows are told apart by their records' addresses only where `previous` is `shown`'s.
    const bool canTake = shown.size() == previous.size() && results.sharesHistory(shown);
    return canTake ? make(results, context, previous, &previous, &shown, taken)
                   : make(results, context, previous, nullptr, nullptr, nullptr);
}

std::optional<QString> ClipboardHistoryDescriptors::sectionTitle(const ClipboardResults& results, const Context& context,
                                                                 std::size_t i)
{
    const bool labelsOn = !context.activeGroupID && context.filter != ClipboardFilter::pinned && !results.empty()
                          && results.front().pinned;
    if (!labelsOn) return std::nullopt;
    if (i == 0) return L("已固定");
    if (!results[i].pinned && results[i - 1].pinned) return L("最近");
    return std::nullopt;
}

std::vector<RowDescriptor> ClipboardHistoryDescriptors::make(const ClipboardResults& results, const Context& context,
                                                             const std::vector<RowDescriptor>& previous,
                                                             std::vector<RowDescriptor>* owned, const ClipboardResults* shown,
                                                             std::vector<bool>* taken)
{
    std::vector<RowDescriptor> descriptors;
    descriptors.reserve(results.size());
    // Where the item after the last one found among the previous rows would be. A query typed on
    // keeps some of the rows shown, in their order, with a few left out between them: the row of
    // the same record is looked for a little way on, so most rows reuse what was made for them.
    std::size_t next = 0;
    constexpr std::size_t lookAhead = 32;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const ClipboardItem& item = results[i];
        const RowDescriptor* before = nullptr;
        std::size_t beforeIndex = 0;
        for (std::size_t k = next; k < std::min(previous.size(), next + lookAhead); ++k) {
            if (previous[k].item.id != item.id) continue;
            before = &previous[k];
            beforeIndex = k;
            next = k + 1;
            break;
        }
        // The row made for this very record is taken whole (its text is not touched): only what
        // follows the row's place and the query is made again.
        if (before && owned && shown->address(beforeIndex) == results.address(i)) {
            if (taken) (*taken)[beforeIndex] = true;
            place(descriptors.emplace_back(std::move((*owned)[beforeIndex])), results, context, i);
            continue;
        }
        RowDescriptor& descriptor = descriptors.emplace_back();
        descriptor.item = item;
        if (item.kind != ClipboardItem::Kind::image) descriptor.previewText = previewFor(item, before);
        place(descriptor, results, context, i);
    }
    // Kept for the rows of the longest list shown, not only for this one: a query typed and taken
    // back shows the whole history again, whose previews would otherwise be made anew.
    m_largestResults = std::max(m_largestResults, results.size());
    if (std::size_t(m_previewCache.size()) > 2 * m_largestResults + 64) {
        QSet<QUuid> currentIDs;
        currentIDs.reserve(qsizetype(results.size()));
        for (const ClipboardItem& item : results) currentIDs.insert(item.id);
        m_previewCache.removeIf([&](const auto& entry) { return !currentIDs.contains(entry.key()); });
    }
    return descriptors;
}

void ClipboardHistoryDescriptors::giveBack(std::vector<RowDescriptor>& rows, const std::vector<bool>& taken,
                                           const ClipboardResults& results, const Context& context, const ClipboardResults& shown,
                                           std::vector<RowDescriptor>& current)
{
    // Where each record of the rows shown lies among them (the same address in one state of the
    // history is the same record).
    QHash<const ClipboardItem*, std::size_t> places;
    if (shown.size() == current.size() && shown.sharesHistory(results)) {
        places.reserve(qsizetype(shown.size()));
        for (std::size_t j = 0; j < shown.size(); ++j) places.insert(shown.address(j), j);
    }
    for (std::size_t i = 0; i < rows.size() && i < taken.size() && i < results.size(); ++i) {
        if (!taken[i]) continue;
        const ClipboardItem& item = results[i];
        RowDescriptor& row = rows[i];
        if (const auto place = places.constFind(results.address(i)); place != places.cend()) {
            row = std::move(current[*place]);
        } else {
            row = RowDescriptor();
            row.item = item;
            if (item.kind != ClipboardItem::Kind::image) row.previewText = previewFor(item, nullptr);
        }
        place(row, results, context, i);
    }
}

void ClipboardHistoryDescriptors::place(RowDescriptor& row, const ClipboardResults& results, const Context& context,
                                        std::size_t i)
{
    const ClipboardItem& item = results[i];
    row.logicalIndex = int(i);
    row.groupTitle = sectionTitle(results, context, i);
    row.matchedImageLine = item.kind == ClipboardItem::Kind::image ? matchedImageLine(item.imageText, context.query)
                                                                   : std::nullopt;
}

QString ClipboardHistoryDescriptors::previewFor(const ClipboardItem& item, const RowDescriptor* previous)
{
    // The row built last time for the same item and content has the very text the cache holds.
    if (previous && previous->item.kind == item.kind && previous->item.fingerprint == item.fingerprint)
        return previous->previewText;
    if (auto cached = m_previewCache.constFind(item.id);
        cached != m_previewCache.cend() && cached->fingerprint == item.fingerprint)
        return cached->text;
    QString text;
    if (item.kind == ClipboardItem::Kind::text) {
        text = ClipboardRowRules::preview(item.text ? item.text->toString() : QString());
    } else {
        const QStringList names = item.fileNames();
        const QString separator = QStringLiteral("、");
        text = names.size() <= 8 ? names.join(separator) : names.mid(0, 8).join(separator) + QStringLiteral("…");
    }
    m_previewCache.insert(item.id, {item.fingerprint, text});
    return text;
}

std::optional<QString> ClipboardHistoryDescriptors::matchedImageLine(const std::optional<QString>& imageText,
                                                                     const QString& query)
{
    const QString trimmed = query.trimmed();
    if (!imageText || trimmed.isEmpty()) return std::nullopt;
    const QStringList lines = imageText->split(
        QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{85}\\x{0B}\\x{0C}]")), Qt::SkipEmptyParts);
    if (lines.isEmpty()) return std::nullopt;
    const QLocale locale = AppLanguage::uiLocale();
    const QString needle = locale.toLower(trimmed);
    for (const QString& line : lines)
        if (locale.toLower(line).contains(needle)) return line;
    return lines.front();
}

std::map<QUuid, int> ClipboardHistoryDescriptors::quickPasteMap(const std::vector<RowDescriptor>& descriptors,
                                                                const std::set<QUuid>& visibleIDs)
{
    std::map<QUuid, int> numbers;
    if (visibleIDs.empty()) return numbers;
    int next = 1;
    for (const RowDescriptor& descriptor : descriptors) {
        if (next > 9) break;
        if (visibleIDs.count(descriptor.item.id)) numbers[descriptor.item.id] = next++;
    }
    return numbers;
}
