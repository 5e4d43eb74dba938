#pragma once

#include "Base/Locked.h"
#include "Base/Scheduler.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

class ZipReader;

// Reading text out of files for the content index and its neighbours: which files have text and of
// which kind, plain text, web pages, JSON, Office documents, PDF files and text in images; requests
// to the extraction worker and their answers; the program's extraction start-up modes. No
// instances; every operation may be called from any thread.
class ContentExtractor {
public:
    ContentExtractor() = delete;

    // What a file is read as. Ordered by raw value.
    enum class Kind { text = 0, docx = 1, pptx = 2, xlsx = 3, pdf = 4, image = 5 };
    // Absent outside 0…5.
    static std::optional<Kind> kindFromRawValue(int raw);

    // The result of reading one file: its text (non-blank, no NUL, at most maxTextBytes of
    // UTF-8), nothing to index, or no answer from the extraction worker this time.
    struct Outcome {
        enum class Kind { text, noText, retryLater };
        Kind kind = Kind::noText;
        QString text;  // with `text` only
        // With `retryLater`: the worker's deadline passed on this file (not a cancellation, a
        // stopped pool or a failed launch).
        bool deadlinePassed = false;

        bool operator==(const Outcome&) const = default;
        static Outcome withText(QString t) { return {Kind::text, std::move(t)}; }
        static Outcome none() { return {Kind::noText, {}}; }
        static Outcome later() { return {Kind::retryLater, {}}; }
    };

    // Lower-case extensions (without the period) of the files read as plain text (77), and of the
    // images whose text is recognised (9). Built once, on first use, from any thread.
    static const QSet<QString>& textExtensions();
    static const QSet<QString>& imageExtensions();
    // Every text extension to `text`, every image extension to `image`, and the four document
    // extensions to their kinds (90 entries).
    static const QHash<QString, Kind>& kinds();
    // Whole file names (exact case) of generated files that are never read.
    static const QSet<QString>& generatedNames();
    // Whether images, and PDF files without a text layer, are read by text recognition. True
    // until the file search settings say otherwise.
    static Locked<bool>& readsImages();

    // Every text an extraction gives back is cut to this many UTF-8 bytes.
    static constexpr qsizetype maxTextBytes = 524'288;
    // A plain text file is read up to this many bytes from its start.
    static constexpr qint64 maxTextFileBytes = 1'048'576;
    // An Office document larger than this when it is opened is not read (it is loaded whole).
    static constexpr qint64 maxDocumentFileBytes = 33'554'432;

    // The kind of a file from its name (last path component), or none: no period, an Office lock
    // file ("~$"), minified code (".min."), a generated name, an unknown extension, or an image
    // while images are not read.
    static std::optional<Kind> kind(const QString& fileName);
    // Reads the file at `path` as `kind`. Files are opened without waiting and only when they are
    // regular files, so a FIFO or a device in a document's place answers `noText` at once.
    static Outcome read(const QString& path, Kind kind);
    // Decodes text bytes: a byte-order mark decides (UTF-8, UTF-16 LE/BE); without one, a zero
    // byte among the first 8,192 bytes marks binary data (none); else UTF-8, then GB 18030.
    // Strict: any invalid sequence fails an attempt. With `truncated` (the bytes are the start of
    // a longer file) up to three trailing bytes of a cut character may be dropped.
    static std::optional<QString> decodeText(const QByteArray& bytes, bool truncated);
    // The readable text of an HTML page: scripts, styles and comments removed, tags gone (line
    // breaks for line-ending ones), the common entities and numeric references decoded.
    static QString htmlText(const QString& html);
    // Decodes the \uXXXX escapes of JSON source (surrogate pairs combined, lone surrogates
    // dropped); every other escape stays as written.
    static QString unescapeJSON(const QString& json);
    // Reads a PDF file or an image through the extraction worker: operation "pdf" for `pdf`, else
    // "image"; recognition while images are read. `retryLater` when the worker gives no answer.
    static Outcome helperText(Kind kind, const QUrl& url);
    // Whether the image file is large enough to hold readable text (shorter side at least 100,
    // longer side at least 200 pixels), from its header only.
    static bool hasTextSizedPixels(const QUrl& url);
    // The text of the first 100 pages of a PDF file, each followed by a line feed; with `ocr` and
    // no visible text, the recognised text of the first 20 pages instead. None for a file that
    // cannot be opened or is locked by a password.
    // `recognitionBudget`: when given, no page is started for recognition once it has passed, and
    // the pages recognised so far are the text.
    static std::optional<QString> pdfTextInProcess(const QUrl& url, bool ocr,
                                                   std::optional<Duration> recognitionBudget = std::nullopt);

    // Collects the character data of chosen elements of one XML part. Element names are the
    // qualified names as written ("w:t"); external entities are never fetched and entity
    // expansion stays bounded; a parse error keeps what was collected before it.
    struct XMLTextCollector {
        QSet<QString> text;  // elements whose character data is kept
        QSet<QString> breaks;  // elements whose end starts a new line
        QSet<QString> tabs;  // elements whose start adds one space
        QSet<QString> skip;  // elements whose content is ignored
        QString output;
        int inText = 0;
        int skipping = 0;

        void startElement(QStringView name);
        void endElement(QStringView name);
        // False once the output holds more than maxTextBytes of UTF-8: the parse stops.
        bool characters(QStringView data);
        // Parses `xml` and returns the output.
        QString collect(const QByteArray& xml);

    private:
        qsizetype m_outputBytes = 0;
    };

    // The program's extraction start-up modes. "--extract-worker" starts the worker; a one-shot
    // extraction is named by one of `helperArguments` followed by another argument (the path),
    // with "--ocr" anywhere setting the flag (a switch in last position does not count).
    struct HelperRequest {
        Kind kind = Kind::pdf;
        QString path;
        bool ocr = false;
        bool operator==(const HelperRequest&) const = default;
    };
    static inline const QString workerSwitch = QStringLiteral("--extract-worker");
    static const QList<std::pair<Kind, QString>>& helperArguments();
    static std::optional<HelperRequest> helperRequest(const QStringList& arguments);
    // Never return.
    [[noreturn]] static void runWorker();
    [[noreturn]] static void runHelper(Kind kind, const QString& path, bool ocr);
    // One line from `fd` (without its line feed) within `timeoutMs`, keeping what was read beyond
    // it in `buffer`; at end of input what is buffered is the last line. None on time-out, end of
    // input with nothing buffered, or a read error.
    static std::optional<QByteArray> readLinePoll(int fd, QByteArray& buffer, int timeoutMs);
    // Writes the bytes and a line feed completely; false when a write fails.
    static bool writeLine(int fd, const QByteArray& data);

    // The worker processes. `helperExecutable` is the program's own executable when it runs from
    // its bundle with the program's identifier; none runs every job in process.
    class WorkerClient;
    static std::optional<QString> helperExecutable();
    // Cancels the workers reading for the content index and drops the idle background ones.
    static void terminateIndexingHelpers();
    // Cancels every worker and drops the idle ones. Both return at once.
    static void terminateAllHelpers();
    // Writes the image as an owner-only PNG in the temporary folder for the body, and removes it
    // afterwards. False when the file could not be written (the body did not run).
    static bool withTemporaryPNG(const QImage& image, const std::function<void(const QString& path)>& body);
    // The text in the image, read by a worker (in process outside the bundle); empty when nothing
    // was recognised or anything failed.
    static QString recognizeTextInSubprocess(const QImage& image, Duration timeout,
                                             const std::function<bool()>& isCancelled = {});
    // The rectangles of the e-mail addresses and mobile numbers in the image ([x, y, width,
    // height], lower-left origin), found by a worker (in process outside the bundle); none when
    // the scan failed or gave no answer.
    static std::optional<QList<std::array<double, 4>>>
    recognizeRedactionInSubprocess(const QImage& image, Duration timeout, const std::function<bool()>& isCancelled = {});
    // Test seams: the executable of the workers (an empty path: none; no value: the real one), the
    // number of processors the pool may use (0: the real number), and the name of the next
    // temporary image (empty: a new UUID).
    static void setHelperExecutableForTesting(std::optional<QString> executable);
    static void setProcessorLimitForTesting(int processors);
    static void setTemporaryImageNameForTesting(const QString& name);

    // One job for the worker. JSON: {"op": …, "path": …, "ocr": …}, all three required.
    struct WorkerRequest {
        enum class Op { pdf, image, redact };
        Op op = Op::image;
        QString path;  // the input file
        bool ocr = false;  // for pdf: also recognise pages without a text layer

        bool operator==(const WorkerRequest&) const = default;
        static QString rawValue(Op op);
        static std::optional<Op> opFromRawValue(const QString& raw);
        QByteArray toJson() const;
        // Absent for anything but an object with the three keys of the right types and a known op.
        static std::optional<WorkerRequest> fromJson(const QByteArray& json);
    };

    // The worker's answer. JSON: "ok" required; "text" and "rects" left out when absent.
    struct WorkerResponse {
        bool ok = false;
        std::optional<QString> text;
        // Rectangles [x, y, width, height] found by a redact job.
        std::optional<QList<std::array<double, 4>>> rects;

        bool operator==(const WorkerResponse&) const = default;
        QByteArray toJson() const;
        // Absent for a line that is not a valid answer. Inner lists of rects that do not hold
        // exactly four numbers are skipped.
        static std::optional<WorkerResponse> fromJson(const QByteArray& json);
    };

    // What a caller of the worker gets back: the worker's answer (whose `ok` may still be false),
    // a failure of the worker on this request, or no answer at all (cancelled, timed out, no worker).
    struct WorkerOutcome {
        enum class Kind { response, failed, unavailable };
        // Why no answer came (with `unavailable` only).
        enum class Reason { none, cancelled, deadlinePassed, noWorker, retryGone, terminated };
        Kind kind = Kind::unavailable;
        std::optional<WorkerResponse> response;  // with `response` only
        Reason reason = Reason::none;

        bool operator==(const WorkerOutcome&) const = default;
        static WorkerOutcome answered(WorkerResponse r) { return {Kind::response, std::move(r), Reason::none}; }
        static WorkerOutcome failure() { return {Kind::failed, std::nullopt, Reason::none}; }
        static WorkerOutcome unanswered(Reason why = Reason::noWorker) { return {Kind::unavailable, std::nullopt, why}; }
    };

    // Carries out one request in a worker process and blocks the calling thread until its answer,
    // the time-out or the cancellation. Without `helperExecutable` the request runs on the calling
    // thread, without a time-out or cancellation, and `backgroundQoS` lowers the calling thread's
    // priority for good (callers are background queues); in a worker it sets the worker's.
    static WorkerOutcome runViaWorker(const WorkerRequest& request, Duration timeout, bool backgroundQoS, bool forIndexing,
                                      const std::function<bool()>& isCancelled = {});
    // Tests put a stand-in for the worker here (an empty function restores the real one).
    using WorkerRunner = std::function<WorkerOutcome(const WorkerRequest&, Duration timeout, bool backgroundQoS,
                                                     bool forIndexing)>;
    static void setWorkerRunnerForTesting(WorkerRunner runner);
    // Runs one job as a worker does: a text (also an empty one) is an answer with `ok` and the text
    // cut to maxTextBytes; no text is `ok` false. A redaction job answers the rectangles it found.
    static WorkerResponse executeWorkerRequest(const WorkerRequest& request,
                                               std::optional<Duration> recognitionBudget = std::nullopt);

    // The prefix of `text` of at most `maxBytes` UTF-8 bytes, ending on a character boundary.
    static QString truncated(const QString& text, qsizetype maxBytes);

    // The text recognised in the image file, decoded at no more than 30 megapixels, upright; absent
    // for a file that is not a readable image (or declares one too large to decode) and when
    // recognition fails.
    static std::optional<QString> imageText(const QUrl& url);
    // The lines of text in the image, in reading order, joined by line feeds (empty when there are
    // none). Chinese (simplified) and English. Absent when the recognition engine cannot run, with
    // the reason in `error`. The first call on a thread loads the engine (about a second); the
    // thread keeps it.
    static std::optional<QString> recognizedLines(const QImage& image, QString* error = nullptr);
    // Drops the spaces the engine puts between two Han characters.
    static QString withoutSpacesBetweenHan(const QString& text);

private:
    static std::optional<QString> docxText(const ZipReader& archive);
    static std::optional<QString> pptxText(const ZipReader& archive);
    static std::optional<QString> xlsxText(const ZipReader& archive);
    // The entry names that begin with `prefix` and end with ".xml", as a file manager sorts them.
    static QStringList pages(const ZipReader& archive, const QString& prefix);
    static Outcome finished(const QString& text);
};
