// The program's extraction start-up modes: the long-lived worker and the one-shot extraction, and
// the line reader and writer of the worker protocol.
#include "Extraction/ContentExtractor.h"

#include "Base/WorkerProcesses.h"
#include "Base/WriteAll.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int workerIdleMs = 15'000;
constexpr unsigned jobAlarmSeconds = 90;
constexpr int workerLifetimeAnswers = 64;
constexpr qsizetype lineReadChunk = 16'384;
// A scanned PDF's pages are recognised for this long at most in a worker.
constexpr double workerRecognitionBudgetSeconds = 40;

[[noreturn]] void endWorker()
{
    ::close(0);
    ::close(1);
    ::_exit(0);
}

}  // namespace

const QList<std::pair<ContentExtractor::Kind, QString>>& ContentExtractor::helperArguments()
{
    static const QList<std::pair<Kind, QString>> rows = {
        {Kind::pdf, QStringLiteral("--extract-pdf-text")},
        {Kind::image, QStringLiteral("--extract-image-text")},
    };
    return rows;
}

std::optional<ContentExtractor::HelperRequest> ContentExtractor::helperRequest(const QStringList& arguments)
{
    for (const auto& [kind, name] : helperArguments()) {
        const qsizetype at = arguments.indexOf(name);
        if (at < 0 || at + 1 >= arguments.size()) continue;
        return HelperRequest{kind, arguments.at(at + 1), arguments.contains(QStringLiteral("--ocr"))};
    }
    return std::nullopt;
}

void ContentExtractor::runHelper(Kind kind, const QString& path, bool ocr)
{
    ::alarm(jobAlarmSeconds);
    const QUrl url = QUrl::fromLocalFile(path);
    const std::optional<QString> text = kind == Kind::pdf ? pdfTextInProcess(url, ocr) : imageText(url);
    if (!text) std::exit(1);
    const QByteArray bytes = truncated(*text, maxTextBytes).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::exit(0);
}

void ContentExtractor::runWorker()
{
    // The worker never outlives the program: the kernel kills it when the program ends, and a
    // worker whose program ended before this line ends at once.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const QByteArray parent = qgetenv(WorkerProcesses::parentVariable);
    if (!parent.isEmpty() && parent.toLongLong() != qint64(::getppid())) ::_exit(0);

    QByteArray buffer;
    int handled = 0;
    for (;;) {
        const std::optional<QByteArray> line = readLinePoll(0, buffer, workerIdleMs);
        if (!line) endWorker();
        if (line->isEmpty()) continue;
        const std::optional<WorkerRequest> request = WorkerRequest::fromJson(*line);
        if (!request) {
            if (!writeLine(1, QByteArrayLiteral("{\"ok\":false}"))) ::_exit(0);
            continue;
        }
        ::alarm(jobAlarmSeconds);
        const WorkerResponse response = executeWorkerRequest(*request, seconds(workerRecognitionBudgetSeconds));
        ::alarm(0);
        ++handled;
        if (request->op == WorkerRequest::Op::pdf || handled % 8 == 0) ::malloc_trim(0);
        const QByteArray json = response.toJson();
        if (json.isEmpty() || !writeLine(1, json)) ::_exit(0);
        if (handled >= workerLifetimeAnswers) endWorker();
    }
}

std::optional<QByteArray> ContentExtractor::readLinePoll(int fd, QByteArray& buffer, int timeoutMs)
{
    const auto takeLine = [&buffer]() -> std::optional<QByteArray> {
        const qsizetype feed = buffer.indexOf('\n');
        if (feed < 0) return std::nullopt;
        QByteArray line = buffer.left(feed);
        buffer.remove(0, feed + 1);
        return line;
    };
    if (std::optional<QByteArray> line = takeLine()) return line;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    char scratch[lineReadChunk];
    for (;;) {
        const double left = std::chrono::duration<double, std::milli>(deadline - std::chrono::steady_clock::now()).count();
        const int remaining = int(std::max(0.0, std::ceil(left)));
        if (remaining < 1) return std::nullopt;
        pollfd watched{fd, POLLIN | POLLERR | POLLHUP, 0};
        const int ready = ::poll(&watched, 1, remaining);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (ready == 0) return std::nullopt;
        const ssize_t got = ::read(fd, scratch, sizeof scratch);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) {
            if (buffer.isEmpty()) return std::nullopt;
            QByteArray last = std::move(buffer);
            buffer.clear();
            return last;
        }
        buffer.append(scratch, qsizetype(got));
        if (std::optional<QByteArray> line = takeLine()) return line;
    }
}

bool ContentExtractor::writeLine(int fd, const QByteArray& data) { return Descriptor::writeAll(fd, data + '\n'); }
