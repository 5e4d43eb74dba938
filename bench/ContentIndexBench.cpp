// The content index beside Recoll, a desktop indexer, and ripgrep, which has no index, over one
// generated corpus: about 5,000 files of plain text, Markdown, source code, JSON and HTML in
// Chinese, English and both, Word, Excel and PowerPoint documents and text PDFs, with marker words
// planted at known counts. Ours: full indexing (the text and Office part, then everything), the
// re-sync of the unchanged corpus, the database size, and five queries cold and warm in relevance
// and name order, each checked against the planted counts. Recoll: recollindex from empty and
// recollq per query (its process start included). Every ratio is ours ÷ peer.
// Goals on this machine: indexing ≤ 1.0 × Recoll (text and Office), ≤ 1.5 × with PDFs; the re-sync
// ≤ 0.5 s; warm single words ≤ 10 ms, three words and name order ≤ 30 ms; each warm query
// ≤ 0.1 × recollq and ≤ 0.05 × rg; the database no larger than Recoll's.
// TOVRANE_CONTENT_BENCH_QUICK=1 leaves out Recoll and the text-and-Office indexing, for working on
// the queries; TOVRANE_CONTENT_BENCH_WARM=n runs each warm query n times (20 by default).

#include "BenchFolder.h"
#include "BenchWords.h"
#include "FileSearchBenchSupport.h"

#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Extraction/ContentExtractor.h"
#include "Extraction/ZipFixtures.h"
#include "FileSearch/Content/ContentIndex.h"
#include "FileSearch/Content/ContentIndexing.h"
#include "Platform/Sim/SimHost.h"

#include <QMetaObject>
#include <QPointF>
#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <zlib.h>

namespace contentBench {

using Clock = std::chrono::steady_clock;
using Kind = ContentExtractor::Kind;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One query with the files it must find.
struct Query {
    QString text;  // for our search
    std::string recoll;  // Recoll's query language
    std::string rg;  // ripgrep's fixed string; empty: no single string to search for
    std::set<QString> files;
};

// The generated files, by part, and the planted queries.
struct Corpus {
    QString root;
    QString plainPart;  // text and Office documents
    QString pdfPart;
    QStringList textFiles, officeFiles, pdfFiles;
    qint64 bytes = 0;
    std::vector<Query> queries;
    std::map<Kind, QString> kindMarkers;  // a word planted in one file of each kind
};

// The words of a corpus, all made from the run's seed: filler words of letters and filler Han
// characters, and the markers, which no filler word contains and whose characters are no filler
// character (so each is found exactly where it was planted, by a word index and by ripgrep's
// substring search alike).
struct CorpusWords {
    QStringList filler;  // 101 words of 2 to 9 letters
    QString fillerCharacters;  // 250 Han characters
    QString rare, common, chinese;  // a Latin word, another, two Han characters
    QString prefixed, suffix;  // planted alone or with the suffix; the query is its first five letters
    QStringList three;  // the three words of the phrase
    QStringList kindMarkers;  // one for each kind
};

CorpusWords corpusWords(std::mt19937& random)
{
    CorpusWords w;
    w.filler = benchWords::distinct(101, [&] { return benchWords::latin(random, 2, 9); });
    while (w.fillerCharacters.size() < 250) {
        const QString c = benchWords::han(random, 1, 1);
        if (!w.fillerCharacters.contains(c)) w.fillerCharacters += c;
    }
    QStringList markers;
    // No filler word contains a marker's first five letters, and no marker another's.
    const auto fresh = [&](const QString& word) {
        for (const QString& f : std::as_const(w.filler))
            if (f.contains(word.left(5))) return false;
        for (const QString& m : std::as_const(markers))
            if (m.contains(word.left(5)) || word.contains(m.left(5))) return false;
        markers.append(word);
        return true;
    };
    const auto latin = [&](int low, int high) {
        QString word;
        do word = benchWords::latin(random, low, high);
        while (!fresh(word));
        return word;
    };
    w.rare = latin(9, 9);
    w.common = latin(7, 7);
    w.prefixed = latin(6, 6);
    w.suffix = benchWords::latin(random, 2, 3);
    for (int i = 0; i < 3; ++i) w.three.append(latin(6, 9));
    for (int i = 0; i < 6; ++i) w.kindMarkers.append(latin(10, 10));
    while (w.chinese.size() < 2) {
        const QString c = benchWords::han(random, 1, 1);
        if (!w.fillerCharacters.contains(c) && !w.chinese.contains(c)) w.chinese += c;
    }
    return w;
}

const char* kindName(Kind kind)
{
    static const char* const names[] = {"text", "docx", "pptx", "xlsx", "pdf", "image"};
    return names[int(kind)];
}

class Generator {
public:
    explicit Generator(std::uint32_t seed) : m_random(seed), m_words(corpusWords(m_random)) { }

    const CorpusWords& words() const { return m_words; }

    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    // About `bytes` of UTF-8 text in the language mix: 0 English, 1 Chinese, 2 both.
    QString text(int bytes, int language)
    {
        QString out;
        int written = 0;
        while (written < bytes) {
            const bool chinese = language == 1 || (language == 2 && chance(0.5));
            if (chinese) {
                const int n = between(4, 16);
                for (int i = 0; i < n; ++i) out += m_words.fillerCharacters[between(0, int(m_words.fillerCharacters.size()) - 1)];
                out += chance(0.15) ? QStringLiteral("。\n") : QStringLiteral("，");
                written += 3 * n + 3;
            } else {
                const int n = between(5, 14);
                for (int i = 0; i < n; ++i) {
                    const QString& word = m_words.filler[between(0, int(m_words.filler.size()) - 1)];
                    out += word;
                    out += QLatin1Char(' ');
                    written += int(word.size()) + 1;
                }
                out += chance(0.2) ? QStringLiteral(".\n") : QStringLiteral(". ");
                written += 2;
            }
        }
        return out;
    }
    // `word` inserted at a random place between two sentences.
    void plant(QString& text, const QString& word)
    {
        const qsizetype at = text.indexOf(QLatin1Char(' '), between(0, int(std::max<qsizetype>(text.size() - 1, 0))));
        text.insert(at < 0 ? text.size() : at, QLatin1Char(' ') + word + QLatin1Char(' '));
    }

private:
    std::mt19937 m_random;
    CorpusWords m_words;
};

QByteArray zipArchive(const std::vector<std::pair<QByteArray, QByteArray>>& members)
{
    QList<zip_fixtures::Member> parts;
    for (const auto& [name, data] : members) parts.append({name, data});
    return zip_fixtures::archive(parts);
}

QByteArray xmlEscaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

QByteArray contentTypes(const QByteArray& overrides)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           + overrides + "</Types>";
}

QByteArray officeDocument(Kind kind, const QStringList& paragraphs)
{
    QByteArray body;
    if (kind == Kind::docx) {
        for (const QString& p : paragraphs)
            body += "<w:p><w:r><w:t xml:space=\"preserve\">" + xmlEscaped(p) + "</w:t></w:r></w:p>";
        return zipArchive({
            {"[Content_Types].xml", contentTypes("<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                                                 "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>")},
            {"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                  "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                                      + body + "</w:body></w:document>"},
        });
    }
    if (kind == Kind::pptx) {
        std::vector<std::pair<QByteArray, QByteArray>> members{{"[Content_Types].xml", contentTypes({})}};
        for (qsizetype i = 0; i < paragraphs.size(); i += 8) {
            QByteArray slide;
            for (const QString& p : paragraphs.mid(i, 8)) slide += "<a:p><a:r><a:t>" + xmlEscaped(p) + "</a:t></a:r></a:p>";
            members.emplace_back("ppt/slides/slide" + QByteArray::number(i / 8 + 1) + ".xml",
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                 "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
                                 "<p:sp><p:txBody>"
                                     + slide + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>");
        }
        return zipArchive(members);
    }
    QByteArray strings;
    QByteArray rows;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        strings += "<si><t>" + xmlEscaped(paragraphs[i]) + "</t></si>";
        rows += "<row r=\"" + QByteArray::number(i + 1) + "\"><c r=\"A" + QByteArray::number(i + 1) + "\" t=\"s\"><v>"
                + QByteArray::number(i) + "</v></c></row>";
    }
    const QByteArray spreadsheet = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    return zipArchive({
        {"[Content_Types].xml", contentTypes({})},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" + spreadsheet
                                     + "\" count=\"" + QByteArray::number(paragraphs.size()) + "\">" + strings + "</sst>"},
        {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\""
                                         + spreadsheet + "\"><sheetData>" + rows + "</sheetData></worksheet>"},
    });
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

void writePdf(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(10);
    painter.setFont(font);
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int y = 30;
    for (const QString& line : lines) {
        if (y > 760) {
            writer.newPage();
            y = 30;
        }
        painter.drawText(QPointF(30, y + 10), line);
        y += 14;
    }
    painter.end();
}

// Sentences of at most `width` characters, for PDF lines and Office paragraphs.
QStringList shortLines(const QString& text, qsizetype width = 90)
{
    QStringList lines;
    for (QString piece : text.split(QRegularExpression(QStringLiteral("[\n。.]")), Qt::SkipEmptyParts)) {
        piece = piece.trimmed();
        while (piece.size() > width) {
            qsizetype cut = piece.lastIndexOf(QLatin1Char(' '), width);
            if (cut <= 0) cut = width;
            lines.append(piece.left(cut));
            piece = piece.mid(cut).trimmed();
        }
        if (!piece.isEmpty()) lines.append(piece);
    }
    return lines;
}

const Corpus& corpus()
{
    static const Corpus made = [] {
        fileSearchBench::application();
        static QTemporaryDir dir;
        Corpus c;
        c.root = dir.path() + QStringLiteral("/corpus");
        c.plainPart = c.root + QStringLiteral("/plain");
        c.pdfPart = c.root + QStringLiteral("/pdf");
        Generator g(benchWords::seed("TOVRANE_CONTENT_BENCH_SEED", "content corpus"));
        const CorpusWords& w = g.words();
        const QStringList textExtensions{QStringLiteral("txt"), QStringLiteral("md"),   QStringLiteral("cpp"),
                                         QStringLiteral("py"),  QStringLiteral("json"), QStringLiteral("html")};
        // Marker plans: the word, how many files of each part get it.
        const auto query = [](const QString& text, const QString& recoll, const QString& rg) {
            return Query{text, recoll.toStdString(), rg.toStdString(), {}};
        };
        const QString prefixText = w.prefixed.left(5);
        const QString threeText = w.three.join(QLatin1Char(' '));
        Query rare = query(w.rare, w.rare, w.rare);
        Query common = query(w.common, w.common, w.common);
        Query chinese = query(w.chinese, w.chinese, w.chinese);
        Query prefix = query(prefixText, prefixText + QLatin1Char('*'), prefixText);
        Query three = query(threeText, threeText, {});
        std::fprintf(stderr, "queries: rare \"%s\", common \"%s\", Chinese \"%s\", prefix \"%s\", three \"%s\"\n",
                     qPrintable(rare.text), qPrintable(common.text), qPrintable(chinese.text), qPrintable(prefix.text),
                     qPrintable(three.text));

        struct Planned {
            QString path;
            Kind kind;
            QString text;
        };
        std::vector<Planned> files;
        const auto add = [&](const QString& path, Kind kind, QString text) {
            // Rare: 12 files in all; common: a third; Chinese: one in ten; the prefix: its word alone
            // or with a suffix in one in twenty; three words together in 20, two of them alone in more.
            const std::size_t n = files.size();
            if (n % 397 == 5 && rare.files.size() < 12) {
                g.plant(text, w.rare);
                rare.files.insert(path);
            }
            if (g.chance(0.33)) {
                g.plant(text, w.common);
                common.files.insert(path);
            }
            if (g.chance(0.10)) {
                g.plant(text, w.chinese);
                chinese.files.insert(path);
            }
            if (g.chance(0.05)) {
                g.plant(text, g.chance(0.5) ? w.prefixed : w.prefixed + w.suffix);
                prefix.files.insert(path);
            }
            if (n % 211 == 17) {
                g.plant(text, threeText);
                three.files.insert(path);
            } else if (g.chance(0.02)) {
                g.plant(text, g.chance(0.5) ? w.three[0] : w.three[1]);
            }
            files.push_back({path, kind, std::move(text)});
        };
        for (int i = 0; i < 4200; ++i) {
            const QString extension = textExtensions[i % textExtensions.size()];
            const int language = i % 3;
            const int bytes = g.between(1024, 64 * 1024);
            add(c.plainPart + QStringLiteral("/text/%1/file%2.%3").arg(i % 40).arg(i).arg(extension), Kind::text,
                g.text(bytes, language));
        }
        const std::pair<Kind, int> office[] = {{Kind::docx, 300}, {Kind::xlsx, 150}, {Kind::pptx, 150}};
        for (const auto& [kind, count] : office)
            for (int i = 0; i < count; ++i) {
                const QString extension = kind == Kind::docx   ? QStringLiteral("docx")
                                          : kind == Kind::xlsx ? QStringLiteral("xlsx")
                                                               : QStringLiteral("pptx");
                add(c.plainPart + QStringLiteral("/office/%1/doc%2.%3").arg(i % 10).arg(i).arg(extension), kind,
                    g.text(g.between(2048, 48 * 1024), i % 3));
            }
        for (int i = 0; i < 200; ++i)
            add(c.pdfPart + QStringLiteral("/%1/paper%2.pdf").arg(i % 10).arg(i), Kind::pdf,
                g.text(g.between(1, 10) * 2400, i % 3));
        // One file of each kind carries a word of its own, for checking what Recoll can read.
        for (Planned& p : files)
            if (!c.kindMarkers.contains(p.kind)) {
                // Letters only: digits drawn by Qt into a PDF come back from pdftotext as spaces.
                const QString word = w.kindMarkers[int(p.kind)];
                g.plant(p.text, word);
                c.kindMarkers[p.kind] = word;
            }

        for (const Planned& p : files) {
            switch (p.kind) {
            case Kind::text: {
                QString body = p.text;
                if (p.path.endsWith(QLatin1String(".json")))
                    body = QStringLiteral("{\"notes\": [\"")
                           + body.replace(QLatin1Char('"'), QLatin1Char('\''))
                                 .replace(QLatin1Char('\n'), QStringLiteral("\", \""))
                           + QStringLiteral("\"]}\n");
                else if (p.path.endsWith(QLatin1String(".html")))
                    body = QStringLiteral(
                               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>page</title></head><body><p>")
                           + body.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("</p>\n<p>"))
                           + QStringLiteral("</p></body></html>\n");
                else if (p.path.endsWith(QLatin1String(".cpp")))
                    body = QStringLiteral("// ") + body.replace(QLatin1Char('\n'), QStringLiteral("\n// "))
                           + QStringLiteral("\nint main() { return 0; }\n");
                else if (p.path.endsWith(QLatin1String(".py")))
                    body = QStringLiteral("# ") + body.replace(QLatin1Char('\n'), QStringLiteral("\n# "))
                           + QStringLiteral("\nprint('done')\n");
                const QByteArray bytes = body.toUtf8();
                writeFile(p.path, bytes);
                c.textFiles.append(p.path);
                c.bytes += bytes.size();
                break;
            }
            case Kind::docx:
            case Kind::xlsx:
            case Kind::pptx: {
                const QByteArray bytes = officeDocument(p.kind, shortLines(p.text));
                writeFile(p.path, bytes);
                c.officeFiles.append(p.path);
                c.bytes += bytes.size();
                break;
            }
            default:
                // 50 characters fit a line of the page also when all are ideographs.
                writePdf(p.path, shortLines(p.text, 50).join(QLatin1Char('\n')));
                c.pdfFiles.append(p.path);
                c.bytes += QFileInfo(p.path).size();
                break;
            }
        }
        c.queries = {rare, common, chinese, prefix, three};
        std::fprintf(stderr, "corpus: %lld text, %lld Office, %lld PDF files, %.1f MB in %s\n", qlonglong(c.textFiles.size()),
                     qlonglong(c.officeFiles.size()), qlonglong(c.pdfFiles.size()), double(c.bytes) / 1e6, qPrintable(c.root));
        return c;
    }();
    return made;
}

QString bundleExecutable()
{
    const QString bundle = qEnvironmentVariableIsSet("TOVRANE_BUNDLE_DIR")
                               ? qEnvironmentVariable("TOVRANE_BUNDLE_DIR")
                               : QCoreApplication::applicationDirPath() + QStringLiteral("/../Tovrane.app");
    return QDir::cleanPath(bundle + QStringLiteral("/Contents/MacOS/Tovrane"));
}

qint64 folderBytes(const QString& path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
    return total;
}

// Our index over `files` from empty, timed until the pipeline reports it has read everything;
// the index is left open for the queries.
struct OurRun {
    std::unique_ptr<ContentIndex> index;
    double indexingMs = 0;
    double resyncMs = 0;
    QString folder;
};

OurRun indexWithOurs(const QStringList& files, const QString& folder)
{
    benchFolder::makeAfresh(folder, QByteArrayLiteral("content index\n"));
    OurRun run;
    run.folder = folder;
    run.index = std::make_unique<ContentIndex>(folder);
    ContentIndex& index = *run.index;
    index.start();
    index.workQueue().sync([] {});
    QEventLoop finished;
    const Log::Sink previous = Log::setSink([&finished](const Log::Record& record) {
        if (record.message.contains(QStringLiteral("读完了")))
            QMetaObject::invokeMethod(&finished, &QEventLoop::quit, Qt::QueuedConnection);
    });
    const auto start = Clock::now();
    index.sync(files, {});
    finished.exec();
    run.indexingMs = msSince(start);
    Log::setSink(previous);
    index.workQueue().sync([] {});

    const auto again = Clock::now();
    index.sync(files, {});
    index.workQueue().sync([] {});
    run.resyncMs = msSince(again);
    return run;
}

// The bytes of the extracted text stored in our database.
qint64 storedTextBytes(const QString& database)
{
    sqlite3* db = nullptr;
    qint64 total = 0;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT text FROM docs WHERE text IS NOT NULL", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement, 0));
                const auto text = ContentIndex::decompress(QByteArray(blob ? blob : "", sqlite3_column_bytes(statement, 0)));
                if (text) total += text->toUtf8().size();
            }
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close(db);
    return total;
}

std::optional<std::vector<ContentIndex::Hit>> searchOnce(ContentIndex& index, const QString& text, FileSearchOrder order)
{
    std::optional<std::vector<ContentIndex::Hit>> hits;
    FileSearchOptions options;
    options.order = order;
    QEventLoop loop;
    index.search(text, 50, std::nullopt, options, Locked<bool>(false), [&](std::vector<ContentIndex::Hit> found) {
        hits = std::move(found);
        loop.quit();
    });
    if (!hits) loop.exec();
    return hits;
}

// Recoll's filters are Python programs that need the system's Python with its lxml, whatever
// Python comes first on the user's path.
const char* const systemPath = "PATH=/usr/bin:/bin";

// Recoll over `topdir` in a configuration folder of its own.
struct RecollRun {
    QString config;
    double indexingMs = -1;
    qint64 databaseBytes = 0;
};

RecollRun indexWithRecoll(const QString& topdir, const QString& config)
{
    RecollRun run;
    run.config = config;
    benchFolder::makeAfresh(config, QByteArrayLiteral("recoll configuration\n"));
    writeFile(config + QStringLiteral("/recoll.conf"),
              QStringLiteral("topdirs = %1\ndbdir = %2/xapiandb\nnoaspell = 1\nindexallfilenames = 0\n"
                             "skippedNames = *.png *.jpg *.jpeg *.gif *.tiff\nloglevel = 1\n")
                  .arg(topdir, config)
                  .toUtf8());
    run.indexingMs = fileSearchBench::runProcess({"env", systemPath, "recollindex", "-c", config.toStdString(), "-z"}, nullptr,
                                                 true);
    run.databaseBytes = folderBytes(config + QStringLiteral("/xapiandb"));
    return run;
}

int recollCount(const RecollRun& run, const std::string& query, double* ms = nullptr)
{
    std::string out;
    const double t = fileSearchBench::runProcess(
        {"env", systemPath, "recollq", "-c", run.config.toStdString(), "-b", "-n", "50", query}, &out, true);
    if (ms) *ms = t;
    return int(std::count(out.begin(), out.end(), '\n'));
}

bool have(const char* program) { return fileSearchBench::runProcess({"sh", "-c", std::string("command -v ") + program}) >= 0; }

// The whole comparison in one run: the figures go to standard error as lines and to the counters.
void BM_ContentIndexVsRecoll(benchmark::State& state)
{
    fileSearchBench::application();
    SimHost::Scope host;  // query parsing asks the host for the home folder
    const Corpus& c = corpus();
    ContentExtractor::setHelperExecutableForTesting(bundleExecutable());
    ContentExtractor::readsImages().write(false);
    const bool quick = qEnvironmentVariableIntValue("TOVRANE_CONTENT_BENCH_QUICK") != 0;
    const int warmRuns = std::max(1, qEnvironmentVariableIsSet("TOVRANE_CONTENT_BENCH_WARM")
                                         ? qEnvironmentVariableIntValue("TOVRANE_CONTENT_BENCH_WARM")
                                         : 20);
    const bool recoll = !quick && have("recollindex") && have("recollq");
    const bool ripgrep = have("rg");
    if (!recoll && !quick) std::fprintf(stderr, "recollindex or recollq is not installed: no Recoll ratios\n");
    static QTemporaryDir work;

    for (auto _ : state) {
        const QStringList plainFiles = c.textFiles + c.officeFiles;
        const QStringList allFiles = plainFiles + c.pdfFiles;
        const double plainMB = double(folderBytes(c.plainPart)) / 1e6;
        const double allMB = double(c.bytes) / 1e6;

        OurRun oursPlain;
        if (!quick) {
            oursPlain = indexWithOurs(plainFiles, work.path() + QStringLiteral("/ours-plain"));
            oursPlain.index.reset();
        }
        OurRun ours = indexWithOurs(allFiles, work.path() + QStringLiteral("/ours-all"));
        const QString database = ours.folder + QStringLiteral("/content.sqlite");
        ours.index->workQueue().sync(
            [&] { ours.index->database()->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);")); });
        const qint64 databaseBytes = QFileInfo(database).size() + QFileInfo(database + QStringLiteral("-wal")).size();
        const qint64 textBytes = storedTextBytes(database);
        ours.index->setSearchRoots({c.root});
        for (const auto& [kind, word] : c.kindMarkers)
            if (searchOnce(*ours.index, word, FileSearchOrder::relevance).value_or(std::vector<ContentIndex::Hit>{}).empty())
                std::fprintf(stderr, "FAILED: ours found nothing in files of kind %s\n", kindName(kind));

        if (!quick)
            std::fprintf(stderr, "ours: text and Office %.0f ms (%.0f files/s, %.1f MB/s)\n", oursPlain.indexingMs,
                         plainFiles.size() / (oursPlain.indexingMs / 1000), plainMB / (oursPlain.indexingMs / 1000));
        std::fprintf(stderr, "ours: all %.0f ms (%.0f files/s, %.1f MB/s)\n", ours.indexingMs,
                     allFiles.size() / (ours.indexingMs / 1000), allMB / (ours.indexingMs / 1000));
        std::fprintf(stderr, "ours: unchanged re-sync of %lld files %.0f ms; database %.1f MB for %.1f MB of text (%.2f)\n",
                     qlonglong(allFiles.size()), ours.resyncMs, databaseBytes / 1e6, textBytes / 1e6,
                     textBytes > 0 ? double(databaseBytes) / double(textBytes) : 0);
        if (!quick) state.counters["ours_index_plain_ms"] = oursPlain.indexingMs;
        state.counters["ours_index_all_ms"] = ours.indexingMs;
        state.counters["ours_resync_ms"] = ours.resyncMs;
        state.counters["ours_db_bytes"] = double(databaseBytes);

        std::optional<RecollRun> peerPlain, peerAll;
        std::set<Kind> peerKinds;
        if (recoll) {
            peerPlain = indexWithRecoll(c.plainPart, work.path() + QStringLiteral("/recoll-plain"));
            peerAll = indexWithRecoll(c.root, work.path() + QStringLiteral("/recoll-all"));
            for (const auto& [kind, word] : c.kindMarkers) {
                if (recollCount(*peerAll, word.toStdString()) > 0)
                    peerKinds.insert(kind);
                else
                    std::fprintf(stderr, "Recoll found nothing in files of kind %s: that kind is left out of its ratios\n",
                                 kindName(kind));
            }
            const bool readsOffice = peerKinds.contains(Kind::docx) && peerKinds.contains(Kind::xlsx)
                                     && peerKinds.contains(Kind::pptx);
            std::fprintf(stderr, "recoll: text and Office %.0f ms, all %.0f ms; database %.1f MB\n", peerPlain->indexingMs,
                         peerAll->indexingMs, peerAll->databaseBytes / 1e6);
            if (readsOffice)
                std::fprintf(stderr, "ratio indexing text and Office: %.2f (goal <= 1.0)\n",
                             oursPlain.indexingMs / peerPlain->indexingMs);
            if (peerKinds.contains(Kind::pdf))
                std::fprintf(stderr, "ratio indexing with PDFs: %.2f (goal <= 1.5)\n", ours.indexingMs / peerAll->indexingMs);
            std::fprintf(stderr, "ratio database size: %.2f (goal <= 1.0)\n",
                         double(databaseBytes) / double(peerAll->databaseBytes));
            state.counters["recoll_index_plain_ms"] = peerPlain->indexingMs;
            state.counters["recoll_index_all_ms"] = peerAll->indexingMs;
            state.counters["recoll_db_bytes"] = double(peerAll->databaseBytes);
        }

        for (const Query& query : c.queries) {
            const std::size_t expected = std::min<std::size_t>(query.files.size(), 50);
            for (const FileSearchOrder order :
                 {FileSearchOrder(FileSearchOrder::relevance), FileSearchOrder(FileSearchOrder::nameAscending)}) {
                // Cold: a new connection, as after a start.
                ContentIndex cold(ours.folder);
                cold.setSearchRoots({c.root});
                const auto coldStart = Clock::now();
                const auto first = searchOnce(cold, query.text, order);
                const double coldMs = msSince(coldStart);
                std::set<QString> found;
                for (const auto& hit : first.value_or(std::vector<ContentIndex::Hit>{})) found.insert(hit.path);
                bool correct = found.size() == expected;
                for (const QString& path : found) correct = correct && query.files.contains(path);
                if (!correct)
                    std::fprintf(stderr, "FAILED: \"%s\" found %zu files, the corpus has %zu with it (up to 50 expected)\n",
                                 qPrintable(query.text), found.size(), query.files.size());
                std::vector<double> warm;
                for (int i = 0; i < warmRuns; ++i) {
                    const auto t = Clock::now();
                    searchOnce(*ours.index, query.text, order);
                    warm.push_back(msSince(t));
                }
                const double warmMs = median(warm);
                const bool byName = order == FileSearchOrder::nameAscending;
                std::fprintf(stderr, "query \"%s\" %s: %zu hits, cold %.1f ms, warm median %.2f ms\n", qPrintable(query.text),
                             byName ? "by name" : "by relevance", found.size(), coldMs, warmMs);
                const std::string key = query.text.toStdString() + (byName ? " name" : " relevance");
                state.counters[key + " warm_ms"] = warmMs;
                if (byName) continue;
                if (recoll) {
                    double ms = 0;
                    recollCount(*peerAll, query.recoll);
                    std::vector<double> times;
                    int count = 0;
                    for (int i = 0; i < 5; ++i) {
                        count = recollCount(*peerAll, query.recoll, &ms);
                        times.push_back(ms);
                    }
                    const double peer = median(times);
                    std::fprintf(stderr, "  recollq (process start included) %.1f ms, %d hits; ratio %.3f (goal <= 0.1)\n", peer,
                                 count, warmMs / peer);
                }
                if (ripgrep && !query.rg.empty()) {
                    std::vector<std::string> args{"rg", "-l", "-F", "-i", query.rg};
                    args.push_back((c.plainPart + QStringLiteral("/text")).toStdString());
                    fileSearchBench::runProcess(args);
                    std::vector<double> times;
                    for (int i = 0; i < 5; ++i) times.push_back(fileSearchBench::runProcess(args));
                    const double peer = median(times);
                    std::fprintf(stderr, "  rg over the plain-text files %.1f ms; ratio %.4f (goal <= 0.05)\n", peer,
                                 warmMs / peer);
                }
            }
        }
        state.SetIterationTime(ours.indexingMs / 1000);
        ours.index->stop(false);
        ours.index->workQueue().sync([] {});
    }
    ContentExtractor::terminateAllHelpers();
}

}  // namespace contentBench

BENCHMARK(contentBench::BM_ContentIndexVsRecoll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
