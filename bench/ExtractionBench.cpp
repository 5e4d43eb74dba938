// Extraction through the worker processes, beside the peer programs on the same input in the same
// run: PDF text against pdftotext, the text of a dense page image against the tesseract command
// (both single-threaded), the cost of the Traditional Chinese data, and a worker's launch and
// round trip; and the processor time that reading the dense page costs in this process. The texts
// are drawn from a seed chosen at run time and printed (TOVRANE_EXTRACTION_BENCH_SEED replays it).
#include "BenchWords.h"
#include "Extraction/ContentExtractor.h"
#include "Extraction/WorkerClient.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

namespace {

using BenchClock = std::chrono::steady_clock;

double secondsSince(BenchClock::time_point start) { return std::chrono::duration<double>(BenchClock::now() - start).count(); }

QString bundleExecutable()
{
    const QString bundle = qEnvironmentVariableIsSet("TOVRANE_BUNDLE_DIR")
                               ? qEnvironmentVariable("TOVRANE_BUNDLE_DIR")
                               : QCoreApplication::applicationDirPath() + QStringLiteral("/../Tovrane.app");
    return QDir::cleanPath(bundle + QStringLiteral("/Contents/MacOS/Tovrane"));
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

std::mt19937& random()
{
    static std::mt19937 generator(benchWords::seed("TOVRANE_EXTRACTION_BENCH_SEED", "extraction bench"));
    return generator;
}

// A line of mixed text: runs of Han characters, words of Latin letters and numbers, in turn.
QString mixedLine(int words)
{
    QStringList parts;
    for (int w = 0; w < words; ++w) {
        switch (w % 3) {
        case 0: parts << benchWords::han(random(), 2, 4); break;
        case 1: parts << benchWords::latin(random(), 3, 9); break;
        default: parts << QString::number(benchWords::between(random(), 0, 99'999)); break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

// 100 pages of 60 lines of mixed text.
QString textPdf()
{
    static const QString path = [] {
        const QString file = folder().filePath(QStringLiteral("hundred.pdf"));
        QPdfWriter writer(file);
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(9);
        painter.setFont(font);
        for (int page = 0; page < 100; ++page) {
            if (page > 0) writer.newPage();
            for (int line = 0; line < 60; ++line) painter.drawText(QPointF(30, 30 + 12 * line), mixedLine(6));
        }
        painter.end();
        return file;
    }();
    return path;
}

// A dense page image of 1414 × 2000 pixels: 50 lines of Chinese and English.
QString densePage()
{
    static const QString path = [] {
        QImage image(1414, 2000, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(28);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int line = 0; line < 50; ++line) painter.drawText(QPointF(60, 70 + 38 * line), mixedLine(6));
        painter.end();
        const QString file = folder().filePath(QStringLiteral("dense.png"));
        image.save(file);
        return file;
    }();
    return path;
}

double runPeer(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    const auto start = BenchClock::now();
    process.start(program, arguments);
    process.waitForFinished(600'000);
    return process.exitCode() == 0 ? secondsSince(start) : -1;
}

void PdfTextThroughWorkerVsPdftotext(benchmark::State& state)
{
    ContentExtractor::setHelperExecutableForTesting(bundleExecutable());
    const QString pdf = textPdf();
    // A warm worker (its launch is measured below).
    ContentExtractor::runViaWorker({ContentExtractor::WorkerRequest::Op::image, QStringLiteral("/nonexistent.png"), true},
                                   seconds(30), false, false);
    double worker = 0, peer = 0;
    for (auto _ : state) {
        const auto start = BenchClock::now();
        const auto outcome = ContentExtractor::runViaWorker({ContentExtractor::WorkerRequest::Op::pdf, pdf, false}, seconds(120),
                                                            false, false);
        worker = secondsSince(start);
        if (outcome.kind != ContentExtractor::WorkerOutcome::Kind::response || !outcome.response->ok)
            state.SkipWithError("no text");
        peer = runPeer(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        state.SetIterationTime(worker);
    }
    state.counters["worker_s"] = worker;
    state.counters["pdftotext_s"] = peer;
    state.counters["ratio"] = peer > 0 ? worker / peer : 0;
}

void DensePageThroughWarmWorkerVsTesseract(benchmark::State& state)
{
    ContentExtractor::setHelperExecutableForTesting(bundleExecutable());
    const QString page = densePage();
    const ContentExtractor::WorkerRequest request{ContentExtractor::WorkerRequest::Op::image, page, true};
    // Warm: the worker has its engine loaded.
    ContentExtractor::runViaWorker(request, seconds(120), false, false);
    double worker = 0, peer = 0;
    for (auto _ : state) {
        const auto start = BenchClock::now();
        ContentExtractor::runViaWorker(request, seconds(120), false, false);
        worker = secondsSince(start);
        peer = runPeer(QStringLiteral("tesseract"),
                       {page, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("chi_sim+chi_tra+eng")});
        state.SetIterationTime(worker);
    }
    state.counters["worker_s"] = worker;
    state.counters["tesseract_s"] = peer;
    state.counters["ratio"] = peer > 0 ? worker / peer : 0;
}

void DensePageTraditionalChineseCost(benchmark::State& state)
{
    const QString page = densePage();
    double three = 0, two = 0;
    for (auto _ : state) {
        three = runPeer(QStringLiteral("tesseract"),
                        {page, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("chi_sim+chi_tra+eng")});
        two = runPeer(QStringLiteral("tesseract"),
                      {page, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("chi_sim+eng")});
        state.SetIterationTime(three);
    }
    state.counters["sim_tra_eng_s"] = three;
    state.counters["sim_eng_s"] = two;
    state.counters["ratio"] = two > 0 ? three / two : 0;
}

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The dense page read in this process, its engines loaded before: the processor time the reading
// costs (on every thread), which a loaded machine changes far less than the time on the clock.
void DensePageRecognitionProcessorTime(benchmark::State& state)
{
    const QImage page(densePage());
    QImage blank(64, 32, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ContentExtractor::recognizedLines(blank);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double startCpu = processSeconds();
        const auto start = BenchClock::now();
        const std::optional<QString> text = ContentExtractor::recognizedLines(page);
        wall = secondsSince(start);
        cpu = processSeconds() - startCpu;
        if (!text || text->isEmpty()) state.SkipWithError("no text");
        state.SetIterationTime(cpu);
    }
    state.counters["cpu_s"] = cpu;
    state.counters["wall_s"] = wall;
}

void WorkerLaunchAndFirstAnswer(benchmark::State& state)
{
    const ContentExtractor::WorkerRequest tiny{ContentExtractor::WorkerRequest::Op::image, QStringLiteral("/nonexistent.png"),
                                               true};
    for (auto _ : state) {
        const auto start = BenchClock::now();
        const auto client = ContentExtractor::WorkerClient::launch(bundleExecutable(), false);
        if (!client) {
            state.SkipWithError("no worker");
            break;
        }
        client->send(tiny, false, seconds(30), {});
        state.SetIterationTime(secondsSince(start));
        client->shutdown(false);
    }
}

void WarmRoundTrip(benchmark::State& state)
{
    const ContentExtractor::WorkerRequest tiny{ContentExtractor::WorkerRequest::Op::image, QStringLiteral("/nonexistent.png"),
                                               true};
    const auto client = ContentExtractor::WorkerClient::launch(bundleExecutable(), false);
    if (!client) {
        state.SkipWithError("no worker");
        return;
    }
    client->send(tiny, false, seconds(30), {});
    int sent = 1;
    for (auto _ : state) {
        // A worker answers 64 requests in its life.
        if (sent >= 60) {
            state.PauseTiming();
            state.SkipWithError("worker used up");
            state.ResumeTiming();
            break;
        }
        const auto start = BenchClock::now();
        client->send(tiny, true, seconds(30), {});
        state.SetIterationTime(secondsSince(start));
        ++sent;
    }
    client->shutdown(false);
}

}  // namespace

BENCHMARK(PdfTextThroughWorkerVsPdftotext)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(DensePageThroughWarmWorkerVsTesseract)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DensePageRecognitionProcessorTime)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DensePageTraditionalChineseCost)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerLaunchAndFirstAnswer)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(WarmRoundTrip)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ContentExtractor::terminateAllHelpers();
    return 0;
}
