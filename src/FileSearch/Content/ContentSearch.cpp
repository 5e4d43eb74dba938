// Searching inside files: the query's FTS5 expression, the search over the read-only connection
// with the panel's filters and scopes, the snippet around the first matching word, and scope sets.

#include "FileSearch/Content/ContentIndex.h"

#include "Base/ConcurrentQueue.h"
#include "Base/Log.h"
#include "Base/ParallelFor.h"
#include "Base/SerialQueue.h"
#include "FileSearch/Content/ContentTextBuffers.h"
#include "FileSearch/Index/FileMatcher.h"
#include "FileSearch/Query/FileSearchCalendar.h"
#include "FileSearch/Query/FileSearchResult.h"
#include "FileSearch/Search/BestFileResults.h"
#include "Shared/Text.h"

#include <QFile>
#include <QHash>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool contentAlphanumeric(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0; }

bool contentLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

// A path in the form paths are compared in: composed, without work for the usual ASCII path.
QString contentPathKey(const QString& path) { return Text::isNFC(path) ? path : Text::nfc(path); }

bool contentRestHasSlash(const QString& path, qsizetype from) { return path.indexOf(QLatin1Char('/'), from) >= 0; }

bool contentFileExists(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

QString contentColumnText(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column)) : QString();
}

// The words of a text, split at white space.
QStringList contentWords(const QString& text)
{
    QStringList words;
    QString word;
    for (const char32_t c : text.toUcs4()) {
        if (Text::isWhitespace(c)) {
            if (!word.isEmpty()) words.append(std::exchange(word, QString()));
        } else {
            word += QString::fromUcs4(&c, 1);
        }
    }
    if (!word.isEmpty()) words.append(word);
    return words;
}

QString contentFileName(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The root collator at primary strength: letters compare without case and diacritics. One per
// thread, since a collator is not shared between threads.
UCollator* contentPrimaryCollator()
{
    struct Holder {
        UCollator* collator = nullptr;
        Holder()
        {
            UErrorCode status = U_ZERO_ERROR;
            collator = ucol_open("", &status);
            if (U_FAILURE(status)) {
                collator = nullptr;
                return;
            }
            ucol_setStrength(collator, UCOL_PRIMARY);
        }
        ~Holder()
        {
            if (collator) ucol_close(collator);
        }
    };
    thread_local Holder holder;
    return holder.collator;
}

// The UTF-16 position of the first place where `term` matches `text` without regard to case and
// diacritics.
std::optional<qsizetype> contentCollatedFind(const QString& term, QStringView text)
{
    UCollator* collator = contentPrimaryCollator();
    if (!collator || term.isEmpty() || text.isEmpty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UStringSearch* search = usearch_openFromCollator(reinterpret_cast<const UChar*>(term.utf16()), int32_t(term.size()),
                                                     reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), collator,
                                                     nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    const int32_t found = usearch_first(search, &status);
    usearch_close(search);
    if (U_FAILURE(status) || found == USEARCH_DONE) return std::nullopt;
    return qsizetype(found);
}

// Folding for the snippet's search: characters that the collation at primary strength never
// ignores, that it takes as equal exactly when their folded units are equal, and that start no
// contraction: ASCII graphics and the white space of a line (letters lower-cased), the full-width
// ASCII forms (as ASCII), the unified ideographs of the basic plane, the radicals (as the
// ideograph they collate with), and the ideographic comma and full stop; the Latin ligatures
// fold to the letters they collate as. A folded match in a text folded up to its end is then the
// first match of the collated search, once matches that begin or end inside a ligature are
// passed over, as the collated search passes over them: an earlier collated match would need
// more collation elements than the term has. (Checked against ICU's root collation for every
// unit of the basic plane.)
constexpr std::array<char16_t, 128> contentAsciiFolds = [] {
    std::array<char16_t, 128> folds{};
    for (char16_t c = 0; c < 128; ++c) {
        if (c >= u'A' && c <= u'Z')
            folds[c] = char16_t(c + 0x20);
        else if ((c >= 0x20 && c < 0x7F) || (c >= 0x09 && c <= 0x0D))
            folds[c] = c;
    }
    return folds;
}();

// The ideograph each radical from U+2E80 to U+2FDF collates with; 0 where none is assigned.
constexpr char16_t contentRadicalFolds[] = {
    0x4E36, 0x5382, 0x4E5B, 0x4E5A, 0x4E59, 0x4EBB, 0x5182, 0x51E0, 0x5200, 0x5202, 0x535C, 0x5369, 0x5C0F, 0x5C0F, 0x5C22,
    0x5C23, 0x5C22, 0x5C23, 0x5DF3, 0x5E7A, 0x5F51, 0x5F50, 0x5FC4, 0x5FC3, 0x624C, 0x6535, 0x0000, 0x65E1, 0x65E5, 0x6708,
    0x6B7A, 0x6BCD, 0x6C11, 0x6C35, 0x6C3A, 0x706C, 0x722B, 0x722B, 0x4E2C, 0x725B, 0x72AD, 0x738B, 0x758B, 0x76EE, 0x793A,
    0x793B, 0x7AF9, 0x7CF9, 0x7E9F, 0x7F53, 0x7F52, 0x7F53, 0x7F53, 0x7F52, 0x7F8A, 0x7F8A, 0x7F8B, 0x8002, 0x8080, 0x807F,
    0x8089, 0x81FC, 0x8279, 0x8279, 0x8279, 0x864E, 0x8864, 0x8980, 0x897F, 0x89C1, 0x89D2, 0x89D2, 0x8BA0, 0x8D1D, 0x8DB3,
    0x8F66, 0x8FB6, 0x8FB6, 0x8FB6, 0x9091, 0x9485, 0x9577, 0x9578, 0x957F, 0x95E8, 0x961C, 0x961D, 0x96E8, 0x9752, 0x97E6,
    0x9875, 0x98CE, 0x98DE, 0x98DF, 0x98E0, 0x98E0, 0x9963, 0x9996, 0x9A6C, 0x9AA8, 0x9B3C, 0x9C7C, 0x9E1F, 0x9E75, 0x9EA6,
    0x9EC4, 0x9EFE, 0x9F4A, 0x9F50, 0x9F52, 0x9F7F, 0x9F8D, 0x9F99, 0x9F9C, 0x9F9C, 0x9F9F, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x4E00, 0x4E28, 0x4E36, 0x4E3F, 0x4E59, 0x4E85, 0x4E8C,
    0x4EA0, 0x4EBA, 0x513F, 0x5165, 0x516B, 0x5182, 0x5196, 0x51AB, 0x51E0, 0x51F5, 0x5200, 0x529B, 0x52F9, 0x5315, 0x531A,
    0x5338, 0x5341, 0x535C, 0x5369, 0x5382, 0x53B6, 0x53C8, 0x53E3, 0x56D7, 0x571F, 0x58EB, 0x5902, 0x590A, 0x5915, 0x5927,
    0x5973, 0x5B50, 0x5B80, 0x5BF8, 0x5C0F, 0x5C22, 0x5C38, 0x5C6E, 0x5C71, 0x5DDB, 0x5DE5, 0x5DF1, 0x5DFE, 0x5E72, 0x5E7A,
    0x5E7F, 0x5EF4, 0x5EFE, 0x5F0B, 0x5F13, 0x5F50, 0x5F61, 0x5F73, 0x5FC3, 0x6208, 0x6236, 0x624B, 0x652F, 0x6534, 0x6587,
    0x6597, 0x65A4, 0x65B9, 0x65E0, 0x65E5, 0x66F0, 0x6708, 0x6728, 0x6B20, 0x6B62, 0x6B79, 0x6BB3, 0x6BCB, 0x6BD4, 0x6BDB,
    0x6C0F, 0x6C14, 0x6C34, 0x706B, 0x722A, 0x7236, 0x723B, 0x723F, 0x7247, 0x7259, 0x725B, 0x72AC, 0x7384, 0x7389, 0x74DC,
    0x74E6, 0x7518, 0x751F, 0x7528, 0x7530, 0x758B, 0x7592, 0x7676, 0x767D, 0x76AE, 0x76BF, 0x76EE, 0x77DB, 0x77E2, 0x77F3,
    0x793A, 0x79B8, 0x79BE, 0x7A74, 0x7ACB, 0x7AF9, 0x7C73, 0x7CF8, 0x7F36, 0x7F51, 0x7F8A, 0x7FBD, 0x8001, 0x800C, 0x8012,
    0x8033, 0x807F, 0x8089, 0x81E3, 0x81EA, 0x81F3, 0x81FC, 0x820C, 0x821B, 0x821F, 0x826E, 0x8272, 0x8278, 0x864D, 0x866B,
    0x8840, 0x884C, 0x8863, 0x897E, 0x898B, 0x89D2, 0x8A00, 0x8C37, 0x8C46, 0x8C55, 0x8C78, 0x8C9D, 0x8D64, 0x8D70, 0x8DB3,
    0x8EAB, 0x8ECA, 0x8F9B, 0x8FB0, 0x8FB5, 0x9091, 0x9149, 0x91C6, 0x91CC, 0x91D1, 0x9577, 0x9580, 0x961C, 0x96B6, 0x96B9,
    0x96E8, 0x9751, 0x975E, 0x9762, 0x9769, 0x97CB, 0x97ED, 0x97F3, 0x9801, 0x98A8, 0x98DB, 0x98DF, 0x9996, 0x9999, 0x99AC,
    0x9AA8, 0x9AD8, 0x9ADF, 0x9B25, 0x9B2F, 0x9B32, 0x9B3C, 0x9B5A, 0x9CE5, 0x9E75, 0x9E7F, 0x9EA5, 0x9EBB, 0x9EC3, 0x9ECD,
    0x9ED1, 0x9EF9, 0x9EFD, 0x9F0E, 0x9F13, 0x9F20, 0x9F3B, 0x9F4A, 0x9F52, 0x9F8D, 0x9F9C, 0x9FA0, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000};
static_assert(std::size(contentRadicalFolds) == 0x2FE0 - 0x2E80);

inline char16_t contentFold(char16_t c)
{
    if (c < 0x80) return contentAsciiFolds[c];
    if (c >= 0x4E00 && c <= 0x9FFF) return c;
    if (c >= 0xFF01 && c <= 0xFF5E) return contentAsciiFolds[c - 0xFEE0];
    if ((c >= 0x3400 && c <= 0x4DBF) || c == 0x3001 || c == 0x3002) return c;
    if (c >= 0x2E80 && c <= 0x2FDF) return contentRadicalFolds[c - 0x2E80];
    return 0;
}

// The letters a Latin ligature from U+FB00 to U+FB06 folds to; empty for other units.
inline std::u16string_view contentLigatureFold(char16_t c)
{
    static constexpr std::u16string_view ligatures[] = {u"ff", u"fi", u"fl", u"ffi", u"ffl", u"st", u"st"};
    return c >= 0xFB00 && c <= 0xFB06 ? ligatures[c - 0xFB00] : std::u16string_view();
}

// The first place at or after `from` where `term` (not empty) occurs in `text`: Horspool's
// search, its shift table indexed by the low byte of a unit.
std::size_t contentFindUnits(std::u16string_view text, std::u16string_view term, std::size_t from)
{
    const std::size_t m = term.size();
    if (text.size() < m) return std::u16string_view::npos;
    std::array<std::size_t, 256> shift;
    shift.fill(m);
    for (std::size_t i = 0; i + 1 < m; ++i) shift[term[i] & 0xFF] = m - 1 - i;
    const char16_t last = term[m - 1];
    for (std::size_t at = from; at + m <= text.size();) {
        const char16_t c = text[at + m - 1];
        if (c == last && std::char_traits<char16_t>::compare(text.data() + at, term.data(), m - 1) == 0) return at;
        at += shift[c & 0xFF];
    }
    return std::u16string_view::npos;
}

// A term every unit of which folds, folded; none otherwise.
std::optional<std::u16string> contentFoldedTerm(const QString& term)
{
    std::u16string folded;
    folded.reserve(std::size_t(term.size()));
    for (const QChar c : term) {
        const char16_t f = contentFold(c.unicode());
        if (f != 0) {
            folded.push_back(f);
            continue;
        }
        const std::u16string_view letters = contentLigatureFold(c.unicode());
        if (letters.empty()) return std::nullopt;
        folded += letters;
    }
    return folded;
}

// A text folded up to its first unit without a folding, as far as the searches so far needed.
class ContentFoldedPrefix {
public:
    explicit ContentFoldedPrefix(const QString& text)
        : m_text(reinterpret_cast<const char16_t*>(text.utf16())), m_length(std::size_t(text.size())), m_folded(buffer())
    {
    }
    ContentFoldedPrefix(const ContentFoldedPrefix&) = delete;
    ContentFoldedPrefix& operator=(const ContentFoldedPrefix&) = delete;
    // The buffer stays with the thread unless a very long text made it large.
    ~ContentFoldedPrefix()
    {
        if (m_folded.capacity() > (std::size_t(1) << 20)) std::u16string().swap(m_folded);
    }
    // How many units of the text fold; meaningful once a search has found nothing.
    qsizetype size() const { return qsizetype(m_read); }
    // The position in the text of the first folded match that begins and ends on a unit of the text.
    std::optional<qsizetype> find(const std::u16string& term)
    {
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = contentFindUnits(std::u16string_view(m_folded.data(), m_done), term, from);
            if (at != std::u16string_view::npos) {
                const std::optional<std::size_t> start = textPosition(at);
                if (start && textPosition(at + term.size())) return qsizetype(*start);
                from = at + 1;
                continue;
            }
            if (m_stopped) return std::nullopt;
            from = m_done >= term.size() ? m_done - term.size() + 1 : 0;
            extend();
        }
    }

private:
    // A ligature's letters in the folded text.
    struct Expansion {
        std::size_t folded;  // where its letters begin
        std::size_t length;  // how many
        std::size_t extra;  // folded units past text units up to its end
    };
    void extend()
    {
        // Small steps first: the term is usually near the start, and a long step would fold far
        // past it.
        const std::size_t end = std::min(m_length, m_read + std::clamp<std::size_t>(m_read, 256, 4096));
        // At most three folded units for one of the text.
        if (m_folded.size() < m_done + 3 * (end - m_read)) m_folded.resize(m_done + 3 * (end - m_read));
        std::size_t n = m_read;
        std::size_t out = m_done;
        for (; n < end; ++n) {
            const char16_t f = contentFold(m_text[n]);
            if (f != 0) {
                m_folded[out++] = f;
                continue;
            }
            const std::u16string_view letters = contentLigatureFold(m_text[n]);
            if (letters.empty()) {
                m_stopped = true;
                break;
            }
            const std::size_t before = m_expansions.empty() ? 0 : m_expansions.back().extra;
            m_expansions.push_back(Expansion{out, letters.size(), before + letters.size() - 1});
            for (const char16_t letter : letters) m_folded[out++] = letter;
        }
        m_read = n;
        m_done = out;
        if (n == m_length) m_stopped = true;
    }
    // The text position of a folded one; none inside a ligature's letters.
    std::optional<std::size_t> textPosition(std::size_t folded) const
    {
        if (m_expansions.empty() || folded <= m_expansions.front().folded) return folded;
        // The last ligature that begins before the position.
        const auto after = std::partition_point(m_expansions.begin(), m_expansions.end(),
                                                [folded](const Expansion& e) { return e.folded < folded; });
        const Expansion& last = *(after - 1);
        if (folded < last.folded + last.length) return std::nullopt;
        return folded - last.extra;
    }
    static std::u16string& buffer()
    {
        thread_local std::u16string kept;
        return kept;
    }
    const char16_t* m_text;
    std::size_t m_length;
    std::u16string& m_folded;
    std::size_t m_read = 0;  // text units folded
    std::size_t m_done = 0;  // folded units
    bool m_stopped = false;
    std::vector<Expansion> m_expansions;
};

}  // namespace

// MARK: Ranking

// The lengths in tokens of the rows a reading connection has ranked, by rowid (-1: not looked up),
// as of one version of the database. FTS5's bm25 looks a row's length up with a statement of its
// own for every matching row; over a common word that is a third of a query.
struct ContentRowLengths {
    std::vector<int> tokens;
    qint64 dataVersion = -1;
};

namespace {

// Rows past this rowid have their lengths looked up each time, bounding the memory kept (16 MB).
constexpr sqlite3_int64 contentKeptRowLengths = sqlite3_int64(1) << 22;

// What the ranking works out once for a query: the average row length and each phrase's IDF.
struct ContentRankQuery {
    double averageLength = 0;
    std::vector<double> idf;
    std::vector<double> frequency;
};

// bm25 with FTS5's constants, computed in the same steps (so to the same value), the row's length
// taken from the connection's ContentRowLengths once looked up.
void contentRank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int, sqlite3_value**)
{
    const double k1 = 1.2;
    const double b = 0.75;
    int rc = SQLITE_OK;
    auto* query = static_cast<ContentRankQuery*>(api->xGetAuxdata(fts, 0));
    if (!query) {
        auto made = std::make_unique<ContentRankQuery>();
        const int phrases = api->xPhraseCount(fts);
        made->idf.assign(std::size_t(std::max(phrases, 0)), 0.0);
        made->frequency.assign(made->idf.size(), 0.0);
        sqlite3_int64 rows = 0;
        sqlite3_int64 tokens = 0;
        rc = api->xRowCount(fts, &rows);
        if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
        if (rc == SQLITE_OK) made->averageLength = double(tokens) / double(rows);
        for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
            sqlite3_int64 hits = 0;
            rc = api->xQueryPhrase(fts, i, &hits, [](const Fts5ExtensionApi*, Fts5Context*, void* count) {
                ++*static_cast<sqlite3_int64*>(count);
                return SQLITE_OK;
            });
            if (rc == SQLITE_OK) {
                double idf = std::log((double(rows) - double(hits) + 0.5) / (double(hits) + 0.5));
                if (idf <= 0.0) idf = 1e-6;
                made->idf[std::size_t(i)] = idf;
            }
        }
        if (rc == SQLITE_OK) {
            query = made.release();
            // On failure FTS5 deletes the data itself.
            rc = api->xSetAuxdata(fts, query, [](void* data) { delete static_cast<ContentRankQuery*>(data); });
            if (rc != SQLITE_OK) query = nullptr;
        }
    }
    int instances = 0;
    if (rc == SQLITE_OK) {
        std::fill(query->frequency.begin(), query->frequency.end(), 0.0);
        rc = api->xInstCount(fts, &instances);
    }
    for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
        int phrase = 0, column = 0, offset = 0;
        rc = api->xInst(fts, i, &phrase, &column, &offset);
        if (rc == SQLITE_OK && phrase >= 0 && std::size_t(phrase) < query->frequency.size())
            query->frequency[std::size_t(phrase)] += 1.0;
    }
    double length = 0.0;
    if (rc == SQLITE_OK) {
        auto* lengths = static_cast<std::shared_ptr<ContentRowLengths>*>(api->xUserData(fts))->get();
        const sqlite3_int64 row = api->xRowid(fts);
        const bool keeps = lengths && row >= 0 && row < contentKeptRowLengths;
        int tokens = -1;
        if (keeps && std::size_t(row) < lengths->tokens.size()) tokens = lengths->tokens[std::size_t(row)];
        if (tokens < 0) {
            rc = api->xColumnSize(fts, -1, &tokens);
            if (rc == SQLITE_OK && keeps && tokens >= 0) {
                if (std::size_t(row) >= lengths->tokens.size())
                    lengths->tokens.resize(std::max(std::size_t(row) + 1, 2 * lengths->tokens.size()), -1);
                lengths->tokens[std::size_t(row)] = tokens;
            }
        }
        length = double(tokens);
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    double score = 0.0;
    for (std::size_t i = 0; i < query->idf.size(); ++i) {
        const double f = query->frequency[i];
        score += query->idf[i] * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * length / query->averageLength)));
    }
    sqlite3_result_double(context, -1.0 * score);
}

// Makes the ranking known to a reading connection; none when FTS5 does not offer its interface.
std::shared_ptr<ContentRowLengths> contentRegisterRank(sqlite3* db)
{
    fts5_api* fts5 = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&fts5), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    if (!fts5 || fts5->iVersion < 2) return nullptr;
    auto lengths = std::make_shared<ContentRowLengths>();
    // The connection keeps the lengths alive as long as it may call the function.
    auto* kept = new std::shared_ptr<ContentRowLengths>(lengths);
    if (fts5->xCreateFunction(fts5, "content_rank", kept, contentRank,
                              [](void* data) { delete static_cast<std::shared_ptr<ContentRowLengths>*>(data); })
        != SQLITE_OK) {
        return nullptr;
    }
    return lengths;
}

}  // namespace

// MARK: Scopes

ContentIndex::ScopeSet::ScopeSet(std::vector<Scope> list) : scopes(std::move(list))
{
    for (Scope& scope : scopes) {
        scope.folder = contentPathKey(scope.folder);
        scope.prefix = contentPathKey(scope.prefix);
        (scope.recursive ? subtreeFolders : directFolders).insert(scope.folder);
    }
}

bool ContentIndex::ScopeSet::contains(const QString& rawPath) const
{
    if (scopes.empty()) return false;
    const QString path = contentPathKey(rawPath);
    if (scopes.size() <= 8) {
        for (const Scope& scope : scopes) {
            if (!path.startsWith(scope.prefix)) continue;
            if (scope.recursive || !contentRestHasSlash(path, scope.prefix.size())) return true;
        }
        return false;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return false;
    QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (directFolders.contains(folder)) return true;
    for (;;) {
        if (subtreeFolders.contains(folder)) return true;
        if (folder == QLatin1String("/") || folder.isEmpty()) return false;
        const qsizetype up = folder.lastIndexOf(QLatin1Char('/'));
        folder = up <= 0 ? QStringLiteral("/") : folder.left(up);
    }
}

// MARK: The expression

std::optional<QString> ContentIndex::matchExpression(const QString& text)
{
    if (!qualifies(text)) return std::nullopt;
    QStringList parts;
    std::u32string word;
    const auto finishWord = [&] {
        if (word.empty()) return;
        bool hasCJK = false;
        int alphanumerics = 0;
        for (const char32_t c : word) {
            if (isCJK(c)) hasCJK = true;
            if (contentAlphanumeric(c)) ++alphanumerics;
        }
        if (hasCJK || alphanumerics >= 2) {
            const QString original = QString::fromUcs4(word.data(), qsizetype(word.size()));
            QString quoted = ftsText(original);
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
            const auto letter = [](char32_t c) { return contentAlphanumeric(c) && !isCJK(c); };
            if (word.size() >= 2 && letter(word[word.size() - 1]) && letter(word[word.size() - 2]))
                quoted += QStringLiteral(" *");
            parts.append(quoted);
        }
        word.clear();
    };
    for (const char32_t c : text.toUcs4()) {
        if (Text::isWhitespace(c))
            finishWord();
        else
            word.push_back(c);
    }
    finishWord();
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" AND "));
}

// MARK: Searching

void ContentIndex::search(const QString& text, int limit, const std::optional<QString>& within, const FileSearchOptions& options,
                          Locked<bool> cancelled, SearchCompletion completion)
{
    FileMatcher::Query query(text);
    const std::optional<QString> expression = matchExpression(query.contentText);
    if (!expression || limit <= 0) {
        completion({});
        return;
    }
    std::vector<Scope> roots;
    for (const QString& root : searchRoots()) roots.push_back(Scope::of(root, true));
    m_searchQueue->async([this, expression = *expression, query = std::move(query), roots = std::move(roots), within, limit,
                          options, cancelled, completion = std::move(completion)]() mutable {
        std::vector<Hit> hits = runSearch(expression, query, roots, within, limit, options, cancelled);
        if (m_reader && m_reader->damaged()) {
            m_reader.reset();
            rebuildAfterSearchDamage(m_readerGeneration);
        }
        MainQueue::async([cancelled, completion = std::move(completion), hits = std::move(hits)]() mutable {
            if (!cancelled.read()) completion(std::move(hits));
        });
    });
}

namespace {

// The most threads that make one page's snippets, the search thread included, and the fewest
// snippets worth a thread of their own.
constexpr int contentSnippetThreads = 8;
constexpr int contentSnippetsPerThread = 4;

}  // namespace

void ContentIndex::eachOnSnippetThreads(int count, const std::function<void(int index)>& work)
{
    const int threads = std::min({contentSnippetThreads, ParallelFor::activeProcessorCount(), count / contentSnippetsPerThread});
    if (threads < 2) {
        for (int i = 0; i < count; ++i) work(i);
        return;
    }
    if (!m_snippetQueue)
        m_snippetQueue = std::make_unique<ConcurrentQueue>(QStringLiteral("Tovrane.ContentIndex.snippets"),
                                                           contentSnippetThreads - 1, QualityOfService::userInitiated);
    // Each thread takes the next index until none is left. A helper that starts after the
    // search thread has taken the last one does nothing, so the search thread waits only for
    // calls already under way, never for a helper to be scheduled.
    struct Shared {
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        bool closed = false;
    };
    const auto shared = std::make_shared<Shared>();
    const auto take = [count, &work](Shared& state) {
        for (int i = state.next.fetch_add(1); i < count; i = state.next.fetch_add(1)) work(i);
    };
    for (int helper = 1; helper < threads; ++helper) {
        m_snippetQueue->async([shared, &take] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed) return;
                ++shared->running;
            }
            try {
                take(*shared);
            } catch (...) {
                Log::app().fault(QStringLiteral("content snippet thread threw"));
            }
            ContentTextBuffers::forThisThread().release();
            std::lock_guard lock(shared->mutex);
            if (--shared->running == 0) shared->idle.notify_all();
        });
    }
    // Also when a call on this thread throws: no helper may outlive `work`.
    struct Join {
        Shared& state;
        ~Join()
        {
            std::unique_lock lock(state.mutex);
            state.closed = true;
            state.idle.wait(lock, [this] { return state.running == 0; });
        }
    } join{*shared};
    take(*shared);
}

std::vector<ContentIndex::Hit> ContentIndex::runSearch(const QString& expression, const FileMatcher::Query& query,
                                                       const std::vector<Scope>& roots, const std::optional<QString>& within,
                                                       int limit, const FileSearchOptions& options, const Locked<bool>& cancelled)
{
    if (cancelled.read() || options.kinds.contains(FileSearchKind::folders)) return {};
    const QStringList terms = contentWords(query.contentText);

    std::optional<Scope> withinScope;
    if (within) withinScope = Scope::of(contentPathKey(*within), true);
    std::optional<Scope> folderScope;
    if (!query.filters.isEmpty() && query.directoryInput)
        folderScope = Scope::of(contentPathKey(query.directoryInput->folder), false);
    std::vector<Scope> rootScopes;
    for (const Scope& root : roots) rootScopes.push_back(Scope::of(contentPathKey(root.folder), root.recursive));

    const std::optional<double> since = options.modified.since(
        std::chrono::duration<double>(m_scheduler.wallNow().time_since_epoch()).count(), FileSearchCalendar::current());

    if (!m_reader && !m_directory.isEmpty() && QFile::exists(databasePath())) {
        m_readerGeneration = m_generation.read();
        m_reader = SQLiteDatabase::open(databasePath(), false);
        // A search reads rows of the documents table all over the file: through a mapping,
        // without a read call and a copy for each page.
        if (m_reader) m_reader->execute(QStringLiteral("PRAGMA mmap_size = 268435456;"));
        m_rowLengths = m_reader ? contentRegisterRank(m_reader->handle) : nullptr;
    }
    if (!m_reader) return {};
    const bool byRelevance = options.order == FileSearchOrder::relevance;
    QString sql = QStringLiteral("SELECT docs.id, path, mtime, size FROM docs_fts JOIN docs ON docs.id = docs_fts.rowid\n"
                                 "WHERE docs_fts MATCH ? ");
    // The lengths kept hold for the version of the database they were looked up in: the search
    // reads in one transaction, and a version of its own forgets them.
    const bool keepsLengths = byRelevance && m_rowLengths && m_reader->execute(QStringLiteral("BEGIN"));
    struct ReadEnd {
        SQLiteDatabase* reader;
        ~ReadEnd()
        {
            // A damaged connection is closed after the search, which ends its read.
            if (reader && !reader->damaged()) reader->execute(QStringLiteral("COMMIT"));
        }
    } readEnd{keepsLengths ? m_reader.get() : nullptr};
    if (keepsLengths) {
        // Versions count from 1; 0 when the version could not be read: nothing is kept then.
        const qint64 version = m_reader->intValue(QStringLiteral("PRAGMA data_version"));
        if (version <= 0 || version != m_rowLengths->dataVersion) {
            m_rowLengths->tokens.clear();
            m_rowLengths->dataVersion = version > 0 ? version : -1;
        }
        sql += QStringLiteral("AND rank MATCH 'content_rank()' ");
    }
    if (byRelevance) sql += QStringLiteral("ORDER BY rank");
    // Both statements are kept by the connection from one search to the next, and reset when the
    // search ends, before its read transaction does.
    SQLiteStatement* const rows = m_reader->kept(sql);
    SQLiteStatement* const texts = m_reader->kept(QStringLiteral("SELECT text FROM docs WHERE id = ?"));
    if (!rows || !texts) {
        if (readEnd.reader) readEnd.reader->execute(QStringLiteral("COMMIT"));
        readEnd.reader = nullptr;
        if (m_reader->damaged()) rebuildAfterSearchDamage(m_readerGeneration);
        m_reader.reset();
        return {};
    }
    struct Resets {
        SQLiteStatement* rows;
        SQLiteStatement* texts;
        ~Resets()
        {
            rows->reset();
            texts->reset();
        }
    } resets{rows, texts};
    m_reader->observeCancellation(cancelled);
    rows->bindText(1, expression);

    // The hits waiting for their snippets, in order: their stored texts are read on this thread
    // (the statement belongs to it) into one buffer, and inflated, decoded and searched for the
    // snippet on several threads, each into buffers the thread keeps: allocating and freeing a
    // whole document for each makes the allocator give memory back to the system and take it
    // again.
    struct Pending {
        QString path;
        std::optional<FileSearchMetadata> metadata;
        qsizetype offset = 0;
        qsizetype size = 0;
        std::optional<QString> snippet;
    };
    std::vector<Pending> pending;
    QByteArray stored;
    std::vector<Hit> hits;
    // Whether the row has a text, added to the pending hits.
    const auto readText = [&](qint64 id, const QString& path, const std::optional<FileSearchMetadata>& metadata) {
        texts->reset();
        texts->bind(1, id);
        if (texts->step() != SQLITE_ROW || sqlite3_column_type(texts->handle, 0) == SQLITE_NULL) return false;
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(texts->handle, 0));
        const int size = sqlite3_column_bytes(texts->handle, 0);
        pending.push_back(Pending{path, metadata, stored.size(), size, std::nullopt});
        if (blob) stored.append(blob, size);
        return true;
    };
    // The pending hits whose text could be read become hits, in order.
    const auto finishPending = [&] {
        eachOnSnippetThreads(int(pending.size()), [&](int i) {
            Pending& hit = pending[std::size_t(i)];
            ContentTextBuffers& buffers = ContentTextBuffers::forThisThread();
            if (buffers.inflate(stored.constData() + hit.offset, hit.size))
                hit.snippet = snippet(buffers.decode(), terms, 14, 90);
        });
        for (Pending& hit : pending)
            if (hit.snippet) hits.push_back(Hit{std::move(hit.path), std::move(*hit.snippet), hit.metadata});
        pending.clear();
        stored.clear();
    };
    const auto& filters = query.filters;
    const bool filtersNames = !filters.suffixes.empty() || !filters.excluded.empty();

    BestFileResults best(std::max(limit, 0), false, options.order);
    QHash<QString, qint64> ids;
    // One pass over the matching rows. In the orders other than relevance the existence of a
    // candidate on disk can wait until the best are known (`deferExistence`): most candidates
    // never make it that far.
    const auto scan = [&](bool deferExistence) {
        for (;;) {
            if (cancelled.read() || rows->step() != SQLITE_ROW) break;
            const qint64 id = sqlite3_column_int64(rows->handle, 0);
            const QString path = contentColumnText(rows->handle, 1);
            const QString key = contentPathKey(path);
            if (withinScope && !key.startsWith(withinScope->prefix)) continue;
            if (folderScope && (!key.startsWith(folderScope->prefix) || contentRestHasSlash(key, folderScope->prefix.size())))
                continue;
            if (filtersNames) {
                const std::string name = Text::lowercased(contentFileName(key)).toStdString();
                if (!filters.suffixes.empty()) {
                    bool ends = false;
                    for (const std::string& suffix : filters.suffixes)
                        if (name.size() > suffix.size() && name.ends_with(suffix)) ends = true;
                    if (!ends) continue;
                }
                bool excluded = false;
                for (const std::string& text : filters.excluded)
                    if (name.find(text) != std::string::npos) excluded = true;
                if (excluded) continue;
            }
            if (!rootScopes.empty()) {
                const Scope* decides = nullptr;
                for (const Scope& root : rootScopes)
                    if (key.startsWith(root.prefix)) {
                        decides = &root;
                        break;
                    }
                if (!decides || (!decides->recursive && contentRestHasSlash(key, decides->prefix.size()))) continue;
            }
            if (!options.acceptsKind(path, false)) continue;
            const FileSearchMetadata metadata{sqlite3_column_double(rows->handle, 2), sqlite3_column_int64(rows->handle, 3)};
            if (!options.accepts(metadata, since)) continue;
            if (filters.modifiedSince && metadata.modified < *filters.modifiedSince) continue;
            bool sized = true;
            for (const auto& range : filters.sizes)
                if (!range.contains(*metadata.size)) sized = false;
            if (!sized) continue;

            if (byRelevance) {
                if (!contentFileExists(path)) continue;
                if (cancelled.read()) break;
                if (!readText(id, path, options.showsMetadata ? std::optional<FileSearchMetadata>(metadata) : std::nullopt))
                    continue;
                // A page's worth: its snippets, then as many more rows as texts failed to inflate.
                if (qsizetype(hits.size() + pending.size()) >= limit) {
                    finishPending();
                    if (qsizetype(hits.size()) >= limit) break;
                }
                continue;
            }
            FileSearchResult candidate;
            candidate.path = path;
            candidate.name = contentFileName(path);
            candidate.metadata = metadata;
            if (best.cutoff && !options.order.precedes(candidate, *best.cutoff)) continue;
            if (!deferExistence && !contentFileExists(path)) continue;
            ids.insert(path, id);
            best.add(std::move(candidate));
        }
    };
    if (byRelevance) {
        scan(false);
        if (!cancelled.read()) finishPending();
    } else {
        scan(true);
        best.trim();
        const bool allExist = std::all_of(best.rows.begin(), best.rows.end(),
                                          [](const FileSearchResult& result) { return contentFileExists(result.path); });
        if (!allExist && !cancelled.read()) {
            // A file among the best is gone from disk: the rows once more, each candidate checked
            // as it comes, so that the next ones take its place.
            best = BestFileResults(std::max(limit, 0), false, options.order);
            ids.clear();
            rows->reset();
            rows->bindText(1, expression);
            scan(false);
            best.trim();
        }
        for (const FileSearchResult& result : best.rows) {
            if (cancelled.read()) break;
            readText(ids.value(result.path), result.path, result.metadata);
        }
        if (!cancelled.read()) finishPending();
    }
    m_reader->observeCancellation(std::nullopt);
    ContentTextBuffers::forThisThread().release();
    return hits;
}

// MARK: Snippets

std::optional<qsizetype> ContentIndex::findAcrossWhitespace(const QString& term, const QString& text)
{
    std::u32string wanted;
    bool hasCJK = false;
    for (const char32_t c : term.toUcs4()) {
        if (Text::isWhitespace(c)) continue;
        wanted.push_back(c);
        if (isCJK(c)) hasCJK = true;
    }
    if (wanted.size() < 2 || !hasCJK) return std::nullopt;
    const auto scalarAt = [&](qsizetype i, qsizetype* next) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            *next = i + 2;
            return char32_t(QChar::surrogateToUcs4(c, text.at(i + 1)));
        }
        *next = i + 1;
        return char32_t(c.unicode());
    };
    qsizetype next = 0;
    for (qsizetype start = 0; start < text.size(); start = next) {
        if (scalarAt(start, &next) != wanted[0]) continue;
        qsizetype at = next;
        std::size_t matched = 1;
        while (matched < wanted.size() && at < text.size()) {
            qsizetype after = 0;
            const char32_t c = scalarAt(at, &after);
            if (c == wanted[matched]) {
                ++matched;
                at = after;
            } else if (Text::isWhitespace(c)) {
                at = after;
            } else {
                break;
            }
        }
        if (matched == wanted.size()) return start;
    }
    return std::nullopt;
}

std::optional<qsizetype> ContentIndex::snippetAnchor(const QString& text, const QStringList& terms, bool folding)
{
    std::optional<qsizetype> anchor;
    // The folded prefix of the text, made when the first term can use it.
    std::optional<ContentFoldedPrefix> folded;
    for (const QString& term : terms) {
        if (term.isEmpty()) continue;
        // The collated search walks collation elements, slow over a long text: it only looks
        // ahead of a match already known (an exact one ignoring case, or an earlier term's), with
        // room for a match that starts there and runs longer than the term.
        const auto reachOf = [&] {
            const qsizetype plain = text.indexOf(term, 0, Qt::CaseInsensitive);
            qsizetype reach = text.size();
            if (plain >= 0) reach = plain;
            if (anchor) reach = std::min(reach, *anchor);
            return std::min(text.size(), reach + 4 * term.size() + 16);
        };
        std::optional<std::u16string> foldedTerm = folding ? contentFoldedTerm(term) : std::nullopt;
        if (foldedTerm) {
            if (!folded) folded.emplace(text);
            // Up to the first character the folding does not know, a folded match is the first
            // collated match (see contentFold); past it only the collated search can tell.
            const std::optional<qsizetype> match = folded->find(*foldedTerm);
            if (match && (!anchor || *match < *anchor)) {
                anchor = match;
                continue;
            }
            if (match || folded->size() == text.size()) {
                // No collated match ahead of the anchor. The collated search finds the folded
                // match when it lies in reach; otherwise a CJK term is tried across white space
                // (which never finds a term without CJK).
                const bool hasCJK = std::any_of(term.begin(), term.end(), [](QChar c) { return isCJK(c.unicode()); });
                if (!hasCJK) continue;
                const bool found = match && *match + term.size() <= reachOf();
                if (!found) {
                    const std::optional<qsizetype> spaced = findAcrossWhitespace(term, text);
                    if (spaced && (!anchor || *spaced < *anchor)) anchor = spaced;
                }
                continue;
            }
        }
        std::optional<qsizetype> found = contentCollatedFind(term, QStringView(text).left(reachOf()));
        if (!found) found = findAcrossWhitespace(term, text);
        if (found && (!anchor || *found < *anchor)) anchor = found;
    }
    return anchor;
}

QString ContentIndex::snippet(const QString& text, const QStringList& terms, int before, int after)
{
    const qsizetype at = snippetAnchor(text, terms).value_or(0);
    // Steps over a surrogate pair as one character.
    const auto back = [&](qsizetype i) {
        return i >= 2 && text.at(i - 1).isLowSurrogate() && text.at(i - 2).isHighSurrogate() ? i - 2 : i - 1;
    };
    const auto forward = [&](qsizetype i) {
        return i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate() ? i + 2 : i + 1;
    };

    qsizetype start = at;
    for (int moved = 0; moved < before && start > 0; ++moved) {
        if (contentLineBreak(text.at(start - 1).unicode())) break;
        start = back(start);
    }
    qsizetype end = at;
    for (int moved = 0; moved < after && end < text.size(); ++moved) end = forward(end);

    QString out;
    out.reserve(end - start + 1);
    bool inSpace = false;
    for (qsizetype i = start; i < end;) {
        qsizetype next = forward(i);
        const char32_t c = next - i == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        if (Text::isWhitespace(c) || contentLineBreak(char16_t(c))) {
            inSpace = !out.isEmpty();
        } else {
            if (inSpace) out += QLatin1Char(' ');
            inSpace = false;
            out += QStringView(text).mid(i, next - i);
        }
        i = next;
    }
    if (start > 0 && !contentLineBreak(text.at(start - 1).unicode())) out.prepend(QChar(0x2026));
    return out;
}
