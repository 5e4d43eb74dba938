// A small program that uses the worker pool: it has the worker named by its first argument read a
// missing image, says "ready" with the worker left idle in its pool, and waits to be killed.
#include "Extraction/ContentExtractor.h"

#include <QString>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    ContentExtractor::setHelperExecutableForTesting(QString::fromLocal8Bit(argv[1]));
    const auto outcome = ContentExtractor::runViaWorker(
        ContentExtractor::WorkerRequest{ContentExtractor::WorkerRequest::Op::image, QStringLiteral("/nonexistent.png"), true},
        seconds(30), true, false);
    std::printf("%s\n", outcome.kind == ContentExtractor::WorkerOutcome::Kind::response ? "ready" : "no worker");
    std::fflush(stdout);
    for (;;) ::pause();
}
