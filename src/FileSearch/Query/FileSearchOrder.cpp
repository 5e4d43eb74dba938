#include "FileSearch/Query/FileSearchOrder.h"

#include "FileSearch/Query/FileSearchResult.h"
#include "Shared/Localization.h"
#include "Shared/Text.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// -1, 0 or 1 as `a` sorts before, with or after `b` when the larger value comes first; a value
// that is not a number comes after every number, and two of them tie.
int orderLargerFirst(double a, double b)
{
    const bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    if (aNaN || bNaN) return aNaN == bNaN ? 0 : aNaN ? 1 : -1;
    return a > b ? -1 : a < b ? 1 : 0;
}

int orderSmallerFirst(double a, double b)
{
    const bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    if (aNaN || bNaN) return aNaN == bNaN ? 0 : aNaN ? 1 : -1;
    return a < b ? -1 : a > b ? 1 : 0;
}

// Rows with a value before rows without; `compare` decides between two values.
template <typename T, typename Compare>
int orderPresentFirst(const std::optional<T>& a, const std::optional<T>& b, Compare compare)
{
    if (a && b) return compare(*a, *b);
    if (a || b) return a ? -1 : 1;
    return 0;
}

std::optional<double> modifiedOf(const FileSearchResult& r)
{
    return r.metadata ? std::optional<double>(r.metadata->modified) : std::nullopt;
}

std::optional<std::int64_t> sizeOf(const FileSearchResult& r) { return r.metadata ? r.metadata->size : std::nullopt; }

// Code point order: UTF-16 order except that surrogates (code points above U+FFFF) sort after
// U+E000–U+FFFF.
int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        if (x >= 0xD800 && y >= 0xD800) {
            // Lift surrogates above the rest of the basic plane.
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int comparePaths(const QString& a, const QString& b)
{
    if (a == b) return 0;
    const QString x = Text::isNFC(a) ? a : Text::nfc(a);
    const QString y = Text::isNFC(b) ? b : Text::nfc(b);
    return compareCodePoints(x, y);
}

}  // namespace

QString FileSearchOrder::rawValue() const
{
    switch (m_case) {
    case relevance: return QStringLiteral("relevance");
    case nameAscending: return QStringLiteral("nameAscending");
    case nameDescending: return QStringLiteral("nameDescending");
    case folder: return QStringLiteral("folder");
    case folderDescending: return QStringLiteral("folderDescending");
    case newest: return QStringLiteral("newest");
    case oldest: return QStringLiteral("oldest");
    case largest: return QStringLiteral("largest");
    case smallest: break;
    }
    return QStringLiteral("smallest");
}

std::optional<FileSearchOrder> FileSearchOrder::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (FileSearchOrder(c).rawValue() == raw) return FileSearchOrder(c);
    return std::nullopt;
}

QString FileSearchOrder::title() const
{
    switch (m_case) {
    case relevance: return L("最匹配");
    case nameAscending: return L("名称升序");
    case nameDescending: return L("名称降序");
    case folder: return L("所在目录");
    case folderDescending: return L("所在目录降序");
    case newest: return L("修改时间：最新");
    case oldest: return L("修改时间：最早");
    case largest: return L("大小：从大到小");
    case smallest: break;
    }
    return L("大小：从小到大");
}

QString FileSearchOrder::parentFolder(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/') --end;
    qsizetype slash = path.lastIndexOf(u'/', end - 1);
    if (slash < 0) return {};
    while (slash > 0 && path[slash - 1] == u'/') --slash;
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

bool FileSearchOrder::precedes(const FileSearchResult& a, const FileSearchResult& b) const
{
    int key = 0;
    switch (m_case) {
    case relevance:
        key = orderLargerFirst(double(a.nameRank), double(b.nameRank));
        if (key == 0) key = orderLargerFirst(a.score, b.score);
        break;
    case nameAscending: key = Text::localizedStandardCompare(a.name, b.name); break;
    case nameDescending: key = Text::localizedStandardCompare(b.name, a.name); break;
    case folder: key = Text::localizedStandardCompare(parentFolder(a.path), parentFolder(b.path)); break;
    case folderDescending: key = Text::localizedStandardCompare(parentFolder(b.path), parentFolder(a.path)); break;
    case newest: key = orderPresentFirst(modifiedOf(a), modifiedOf(b), orderLargerFirst); break;
    case oldest: key = orderPresentFirst(modifiedOf(a), modifiedOf(b), orderSmallerFirst); break;
    case largest:
        key = orderPresentFirst(sizeOf(a), sizeOf(b), [](std::int64_t x, std::int64_t y) { return x > y ? -1 : x < y; });
        break;
    case smallest:
        key = orderPresentFirst(sizeOf(a), sizeOf(b), [](std::int64_t x, std::int64_t y) { return x < y ? -1 : x > y; });
        break;
    }
    if (key != 0) return key < 0;
    return comparePaths(a.path, b.path) < 0;
}
