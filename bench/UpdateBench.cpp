// Installing an update, on one generated 512 MiB package served by the loopback test server in the
// same run. Each benchmark runs Debian's peer on the same file and prints both times with the
// ratio (ours / peer):
// - download and digest: Updater::downloadFile + verifyDigest against `curl -s -o` followed by
//   `sha256sum` (target: ratio at most 1.3);
// - the digest alone: verifyDigest against `sha256sum` (target: ratio at most 1.0);
// - the signature: checking the package's Ed25519 signature against `openssl pkeyutl -verify
//   -rawin` (target: ratio at most 1.0).
#include "Base/Scheduler.h"
#include "Platform/Sim/SimHost.h"
#include "Updates/HttpSession.h"
#include "Updates/UpdateSigning.h"
#include "Updates/Updater.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using BenchClock = std::chrono::steady_clock;
constexpr std::int64_t packageSize = std::int64_t(512) << 20;

double secondsSince(BenchClock::time_point start) { return std::chrono::duration<double>(BenchClock::now() - start).count(); }

// The package, its signature and key, and the server that serves it; made once.
struct Fixture {
    QTemporaryDir folder;
    QString package;
    QByteArray bytes;
    QString digest;
    QByteArray signature;
    QByteArray publicKey;
    QString publicKeyPem;
    QString signatureFile;
    std::unique_ptr<LoopbackHttpServer> server;
    bool ok = false;

    Fixture()
    {
        package = folder.filePath(QStringLiteral("Tovrane-9.9.9.tar.gz"));
        bytes.resize(packageSize);
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        auto* words = reinterpret_cast<std::uint64_t*>(bytes.data());
        for (std::int64_t i = 0; i < packageSize / 8; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            words[i] = x;
        }
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return;
        file.close();
        digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        const auto key = UpdateSigning::generateKeyPair();
        if (!key) return;
        publicKey = key->publicKey;
        const auto signed_ = UpdateSigning::signFile(package, key->privateKeyPem);
        if (!signed_) return;
        signature = *signed_;
        signatureFile = package + QStringLiteral(".sig");
        QFile sig(signatureFile);
        if (!sig.open(QIODevice::WriteOnly)) return;
        sig.write(signature);
        sig.close();
        // The public key in PEM for the openssl command: the raw key behind the Ed25519 DER prefix.
        const QByteArray der = QByteArray::fromHex("302a300506032b6570032100") + publicKey;
        publicKeyPem = folder.filePath(QStringLiteral("public.pem"));
        QFile pem(publicKeyPem);
        if (!pem.open(QIODevice::WriteOnly)) return;
        pem.write("-----BEGIN PUBLIC KEY-----\n" + der.toBase64() + "\n-----END PUBLIC KEY-----\n");
        pem.close();
        server = std::make_unique<LoopbackHttpServer>();
        server->setRoute(QStringLiteral("/pkg"), LoopbackHttpServer::Route::make(200, {}, bytes));
        ok = server->isListening();
    }
};

bool fixtureMade = false;

Fixture& fixture()
{
    static Fixture f;
    fixtureMade = true;
    return f;
}

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(600'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// One timed step: empty when it worked, else why it failed.
using Step = std::function<std::optional<const char*>()>;

// Times `ours`, then `peer`, once per iteration (`afterOurs` runs untimed between them), and
// reports both means and their ratio against `target`. A failing step ends the benchmark.
void compare(benchmark::State& state, const char* label, double target, const Step& ours, const Step& peer,
             const std::function<void()>& afterOurs = {})
{
    double oursTotal = 0;
    double peerTotal = 0;
    for (auto _ : state) {
        auto start = BenchClock::now();
        if (const auto failed = ours()) {
            state.SkipWithError(*failed);
            return;
        }
        oursTotal += secondsSince(start);
        if (afterOurs) afterOurs();
        start = BenchClock::now();
        if (const auto failed = peer()) {
            state.SkipWithError(*failed);
            return;
        }
        peerTotal += secondsSince(start);
    }
    const double n = double(state.iterations());
    const double ratio = peerTotal > 0 ? oursTotal / peerTotal : 0;
    state.counters["ours_s"] = oursTotal / n;
    state.counters["peer_s"] = peerTotal / n;
    state.counters["ratio"] = ratio;
    std::printf("%s: ours %.3f s, peer %.3f s, ratio %.2f (target <= %.1f)\n", label, oursTotal / n, peerTotal / n, ratio,
                target);
}

void DownloadAndDigestVsCurlAndSha256sum(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the package or the server could not be made");
        return;
    }
    HttpSession::Configuration configuration;
    configuration.requestTimeout = std::chrono::seconds(30);
    configuration.resourceTimeout = std::chrono::seconds(600);
    configuration.scheduler = &Scheduler::system();
    HttpSession session(configuration);
    const QUrl url = f.server->url(QStringLiteral("/pkg"));
    QTemporaryDir into;
    const QString ourFolder = into.filePath(QStringLiteral("d"));
    const QString peerFile = into.filePath(QStringLiteral("curl.tar.gz"));
    QString ourFile;
    compare(
        state, "download+digest (peer: curl + sha256sum)", 1.3,
        [&]() -> std::optional<const char*> {
            const auto downloaded = Updater::downloadFile(session, url, ourFolder, packageSize, nullptr, nullptr,
                                                          Scheduler::system());
            if (!downloaded.ok()) return "our download failed";
            ourFile = downloaded.value()->file;
            if (Updater::verifyDigest(ourFile, f.digest, packageSize).failure()) return "our download failed";
            return std::nullopt;
        },
        [&]() -> std::optional<const char*> {
            if (!runTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), peerFile, url.toString()})
                || !runTool(QStringLiteral("sha256sum"), {peerFile}))
                return "curl or sha256sum failed";
            return std::nullopt;
        },
        [&] { QFile::remove(ourFile); });
}
BENCHMARK(DownloadAndDigestVsCurlAndSha256sum)->Iterations(3)->Unit(benchmark::kMillisecond);

void DigestVsSha256sum(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the package could not be made");
        return;
    }
    compare(
        state, "digest (peer: sha256sum)", 1.0,
        [&]() -> std::optional<const char*> {
            if (Updater::verifyDigest(f.package, f.digest, packageSize).failure()) return "the digest did not match";
            return std::nullopt;
        },
        [&]() -> std::optional<const char*> {
            if (!runTool(QStringLiteral("sha256sum"), {f.package})) return "sha256sum failed";
            return std::nullopt;
        });
}
BENCHMARK(DigestVsSha256sum)->Iterations(5)->Unit(benchmark::kMillisecond);

void SignatureVsOpensslPkeyutl(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the package could not be made");
        return;
    }
    compare(
        state, "signature (peer: openssl pkeyutl)", 1.0,
        [&]() -> std::optional<const char*> {
            if (UpdateSigning::verifyFile(f.package, f.signature, f.publicKey) != UpdateSigning::Status::accepted)
                return "our check refused the signature";
            return std::nullopt;
        },
        [&]() -> std::optional<const char*> {
            if (!runTool(QStringLiteral("openssl"),
                         {QStringLiteral("pkeyutl"), QStringLiteral("-verify"), QStringLiteral("-rawin"),
                          QStringLiteral("-pubin"), QStringLiteral("-inkey"), f.publicKeyPem, QStringLiteral("-sigfile"),
                          f.signatureFile, QStringLiteral("-in"), f.package}))
                return "openssl pkeyutl -verify failed";
            return std::nullopt;
        });
}
BENCHMARK(SignatureVsOpensslPkeyutl)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Texts and services come from a host; the transfers themselves run on the system's clock.
    SimHost::Scope host;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server's thread ends while the application object still exists.
    if (fixtureMade) fixture().server.reset();
    return 0;
}
