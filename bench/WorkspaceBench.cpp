#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWorkspace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>

namespace {

constexpr int trashedFiles = 1000;

void makeFiles(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/file %1.txt").arg(i));
        if (file.open(QIODevice::WriteOnly)) file.write("some content\n");
    }
}

QStringList filesIn(const QString& folder)
{
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) out << folder + QLatin1Char('/') + name;
    return out;
}

// Seconds that `program` takes to trash every file of `folder` (one run with all of them).
double peerSeconds(const QString& program, QStringList arguments, const QString& folder)
{
    arguments << filesIn(folder);
    QProcess peer;
    const auto start = std::chrono::steady_clock::now();
    peer.start(program, arguments);
    if (!peer.waitForFinished(600000) || peer.exitCode() != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Moving 1,000 files to the home trash with the workspace, against `gio trash` and `trash-put` on
// twin copies in the same run (counters: the peers' times and our time as a share of theirs).
static void TrashThousandFiles(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root;
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
        const QString ours = root.filePath(QStringLiteral("ours")), gio = root.filePath(QStringLiteral("gio")),
                      trashPut = root.filePath(QStringLiteral("trash-put"));
        makeFiles(ours, trashedFiles);
        makeFiles(gio, trashedFiles);
        makeFiles(trashPut, trashedFiles);
        auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>(), {root.filePath(QStringLiteral("data"))});
        QList<QUrl> urls;
        for (const QString& path : filesIn(ours)) urls << QUrl::fromLocalFile(path);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        std::promise<std::size_t> done;
        workspace->recycle(urls, [&](const std::vector<Workspace::Recycled>& r) {
            std::size_t moved = 0;
            for (const auto& one : r) moved += one.newURL ? 1 : 0;
            done.set_value(moved);
        });
        const std::size_t moved = done.get_future().get();
        const double ourSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ourSeconds);

        state.PauseTiming();
        if (moved != std::size_t(trashedFiles)) state.SkipWithError("not every file was moved");
        const double gioSeconds = peerSeconds(QStringLiteral("gio"), {QStringLiteral("trash")}, gio);
        const double trashPutSeconds = peerSeconds(QStringLiteral("trash-put"), {}, trashPut);
        state.counters["ours_ms"] = ourSeconds * 1000;
        state.counters["gio_ms"] = gioSeconds * 1000;
        state.counters["trash_put_ms"] = trashPutSeconds * 1000;
        if (gioSeconds > 0) state.counters["ratio_to_gio"] = ourSeconds / gioSeconds;
        if (trashPutSeconds > 0) state.counters["ratio_to_trash_put"] = ourSeconds / trashPutSeconds;
        state.ResumeTiming();
    }
}
BENCHMARK(TrashThousandFiles)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The applications that open a file, with the association table warm: 1,000 files of 20 types,
// 60 desktop entries of the benchmark's own plus the system's.
static void ApplicationsForOpeningWarm(benchmark::State& state)
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    const char* types[][2] = {
        {"txt", "text/plain"},
        {"html", "text/html"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"pdf", "application/pdf"},
        {"c", "text/x-csrc"},
        {"json", "application/json"},
        {"xml", "application/xml"},
        {"zip", "application/zip"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"svg", "image/svg+xml"},
        {"md", "text/markdown"},
        {"csv", "text/csv"},
        {"gif", "image/gif"},
        {"py", "text/x-python3"},
        {"sh", "application/x-shellscript"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"tar", "application/x-tar"},
        {"css", "text/css"},
    };
    QDir().mkpath(data + QStringLiteral("/applications"));
    for (int i = 0; i < 60; ++i) {
        QFile entry(data + QStringLiteral("/applications/bench%1.desktop").arg(i));
        if (!entry.open(QIODevice::WriteOnly)) continue;
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Bench %1\nExec=/bin/true %f\nMimeType=%2;%3;\n")
                        .arg(i)
                        .arg(QString::fromLatin1(types[i % 20][1]), QString::fromLatin1(types[(i * 7) % 20][1]))
                        .toUtf8());
    }
    QList<QUrl> files;
    const QString folder = root.filePath(QStringLiteral("files"));
    QDir().mkpath(folder);
    for (int i = 0; i < 1000; ++i) {
        const QString path = folder + QStringLiteral("/f%1.%2").arg(i).arg(QString::fromLatin1(types[i % 20][0]));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write("x");
        files << QUrl::fromLocalFile(path);
    }
    auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>(), {data, QStringLiteral("/usr/share")});
    std::size_t found = 0;
    for (const QUrl& url : files) found += workspace->applications(url).size();  // warms the table
    if (found == 0) state.SkipWithError("no applications found");
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(workspace->applications(files[i]));
        i = (i + 1) % int(files.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ApplicationsForOpeningWarm)->Unit(benchmark::kMicrosecond);
