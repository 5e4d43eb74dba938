#pragma once

#include "Base/Scheduler.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

// Reading text out of files: requests to the extraction worker and their answers, the recognition
// of text in images and the cut of a text to a number of UTF-8 bytes. No instances; every
// operation may be called from any thread.
class ContentExtractor {
public:
    ContentExtractor() = delete;

    // Lower-case extensions (without the period) of the files read as plain text (77), and of the
    // images whose text is recognised (9). Built once, on first use, from any thread.
    static const QSet<QString>& textExtensions();
    static const QSet<QString>& imageExtensions();

    // Every text an extraction gives back is cut to this many UTF-8 bytes.
    static constexpr qsizetype maxTextBytes = 524'288;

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
        Kind kind = Kind::unavailable;
        std::optional<WorkerResponse> response;  // with `response` only

        bool operator==(const WorkerOutcome&) const = default;
        static WorkerOutcome answered(WorkerResponse r) { return {Kind::response, std::move(r)}; }
        static WorkerOutcome failure() { return {Kind::failed, std::nullopt}; }
        static WorkerOutcome unanswered() { return {Kind::unavailable, std::nullopt}; }
    };

    // Carries out one request and blocks the calling thread until its answer. There is no worker
    // process yet: the request runs on the calling thread, without a time-out or cancellation
    // (`timeout`, `forIndexing` and `isCancelled` are kept for the worker pool). `backgroundQoS`
    // lowers the calling thread's priority for good: callers are background queues.
    static WorkerOutcome runViaWorker(const WorkerRequest& request, Duration timeout, bool backgroundQoS,
                                      bool forIndexing, const std::function<bool()>& isCancelled = {});
    // Runs one job as a worker does: a text (also an empty one) is an answer with `ok` and the text
    // cut to maxTextBytes; no text is `ok` false. PDF and redaction jobs are not built yet and
    // answer `ok` false.
    static WorkerResponse executeWorkerRequest(const WorkerRequest& request);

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
};
