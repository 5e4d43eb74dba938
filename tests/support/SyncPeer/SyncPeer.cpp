// A sharing device in a process of its own: one LiveClipboardSyncService on a host whose timers are
// the system's, driven by one command per line on standard input:
//   identity <folder>      the identity folder (before anything else; a new identity without it)
//   config <json>          applies the sharing section (starts sharing when "enabled" is true)
//   connect <host:port>    dials that device (the session follows when it answers)
//   copy-text <text>       copies a text (\n in it stands for a line feed)
//   copy-image <file>      copies the PNG in that file
//   cache <folder>         the received-files cache (before anything else; a scratch one without it)
//   copy-files <path>...   copies files (announces their manifest)
//   pull <transfer id>     pulls an announced manifest, over a file connection when one opens
//   pull-in-band <id>      pulls it over the session
//   cancel <transfer id>   cancels that pull
//   manifest <json>        remembers a manifest as "filesManifest" printed it (to pull it after a restart)
//   pause | resume         the pause switch
//   invite                 prints this group's invite code (the test's own group key, never a user's)
//   join <code>            joins the group of an invite code
//   remove <device id>     removes that device from the group by rotating the key
//   pair <host:port>       connects to that device, pairing with it when it is of another group
//   open-pairing <seconds> opens the window in which pairing requests are taken
//   approve <id>           approves the pairing request shown with that id
//   reject <id>            rejects it ("declined")
//   cancel-pairing         abandons the pairing in progress
//   quit                   ends the program (so does the end of the input)
// Every published change and every received item is one JSON line on standard output; texts the
// program sends are never secrets, and no key or proof is ever printed.

#include "Base/Json.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "ClipboardSync/SyncIdentityStore.h"
#include "ClipboardSync/SyncPathSanitizer.h"
#include "ClipboardSync/Protocol/SyncProtocol.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimWorld.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace {

// The simulated machine with the system's clock.
class PeerHost final : public Host {
public:
    PeerHost() : m_world(Scheduler::system(), {}) { m_world.describe(m); }

private:
    SimWorld m_world;
};

void printLine(const Json& line) { std::cout << line.dump() << std::endl; }

Json peerJson(const ConnectedSyncPeer& peer)
{
    return Json{{"deviceID", peer.deviceID},
                {"deviceName", peer.deviceName},
                {"platform", peer.platform.rawValue()},
                {"host", peer.host},
                {"port", peer.port}};
}

Json eventJson(const RemoteClipboardEvent& event)
{
    if (const auto* text = std::get_if<RemoteClipboard::Text>(&event))
        return Json{{"event", "text"},
                    {"text", text->text},
                    {"fingerprint", text->fingerprint},
                    {"originDeviceID", text->originDeviceID},
                    {"originDeviceName", text->originDeviceName},
                    {"originPlatform", text->originPlatform.rawValue()},
                    {"shouldWritePasteboard", text->shouldWritePasteboard}};
    if (const auto* image = std::get_if<RemoteClipboard::Image>(&event))
        return Json{{"event", "image"},
                    {"sha256", QString::fromLatin1(QCryptographicHash::hash(image->png, QCryptographicHash::Sha256).toHex())},
                    {"bytes", image->png.size()},
                    {"width", image->width},
                    {"height", image->height},
                    {"originDeviceID", image->originDeviceID},
                    {"shouldWritePasteboard", image->shouldWritePasteboard}};
    if (const auto* files = std::get_if<RemoteClipboard::FilesManifest>(&event)) {
        Json names = Json::array();
        for (const QString& name : files->info.topLevelNames()) names.push_back(name);
        return Json{{"event", "filesManifest"},
                    {"transferID", files->info.transferID.toString(QUuid::WithoutBraces)},
                    {"originDeviceID", files->info.originDeviceID},
                    {"totalBytes", files->info.totalBytes},
                    {"names", names},
                    {"manifest", ClipboardJson::encode(files->info)}};
    }
    const auto& ready = std::get<RemoteClipboard::FilesReady>(event);
    Json paths = Json::array();
    for (const QUrl& url : ready.localURLs) paths.push_back(url.toLocalFile());
    return Json{{"event", "filesReady"}, {"transferID", ready.transferID.toString(QUuid::WithoutBraces)}, {"paths", paths}};
}

class Peer {
public:
    void handle(const QString& line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("quit")) {
            QCoreApplication::quit();
        } else if (command == QLatin1String("identity")) {
            m_identityFolder = argument;
        } else if (command == QLatin1String("config")) {
            const Json parsed = Json::parse(argument.toStdString(), nullptr, false);
            if (parsed.is_discarded()) return fail(QStringLiteral("config is not JSON"));
            service().apply(ClipboardSyncConfig::fromJson(parsed));
        } else if (command == QLatin1String("connect")) {
            connect(argument);
        } else if (command == QLatin1String("copy-text")) {
            ClipboardCapture capture;
            capture.text = QString(argument).replace(QLatin1String("\\n"), QLatin1String("\n"));
            capture.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("text"), capture.text->toUtf8()});
            service().broadcastLocalCapture(capture, std::nullopt, false);
        } else if (command == QLatin1String("copy-image")) {
            QFile file(argument);
            if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + argument);
            ClipboardCapture capture;
            capture.kind = ClipboardItem::Kind::image;
            capture.png = file.readAll();
            capture.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("image"), *capture.png});
            service().broadcastLocalCapture(capture, std::nullopt, false);
        } else if (command == QLatin1String("copy-files")) {
            ClipboardCapture capture;
            capture.kind = ClipboardItem::Kind::files;
            QList<QUrl> urls;
            for (const QString& path : argument.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                urls.append(QUrl::fromLocalFile(path));
            capture.fileURLs = urls;
            capture.fingerprint = QStringLiteral("files");
            service().broadcastLocalCapture(capture, std::nullopt, false);
        } else if (command == QLatin1String("cache")) {
            m_cacheFolder = argument;
        } else if (command == QLatin1String("pull") || command == QLatin1String("pull-in-band")) {
            pull(argument, command == QLatin1String("pull-in-band"));
        } else if (command == QLatin1String("manifest")) {
            const Json parsed = Json::parse(argument.toStdString(), nullptr, false);
            const auto info = parsed.is_discarded() ? std::nullopt : ClipboardJson::decodeRemoteFileInfo(parsed);
            if (!info) return fail(QStringLiteral("bad manifest"));
            m_manifests[info->transferID] = *info;
        } else if (command == QLatin1String("cancel")) {
            if (const auto id = SyncProtocol::parseUUID(argument)) service().cancelTransfer(*id);
        } else if (command == QLatin1String("invite")) {
            printLine(Json{{"event", "invite"}, {"code", service().makeInviteCode()}});
        } else if (command == QLatin1String("join")) {
            const auto hint = service().joinWithInviteCode(argument);
            printLine(Json{{"event", "joined"}, {"hint", hint.value_or(QString())}});
        } else if (command == QLatin1String("remove")) {
            service().removeAndRotatePeer(argument);
        } else if (command == QLatin1String("pair")) {
            const auto endpoint = SyncEndpoint::parse(argument, SyncHandshake::defaultListenPort);
            if (!endpoint) return fail(QStringLiteral("bad address ") + argument);
            service().connectOrPair(*endpoint, [](QString text) { printLine(Json{{"event", "pairResult"}, {"text", text}}); });
        } else if (command == QLatin1String("open-pairing")) {
            service().openPairingWindow(argument.toDouble());
        } else if (command == QLatin1String("approve") || command == QLatin1String("reject")) {
            const QUuid id(argument);
            const bool acted = command == QLatin1String("approve") ? service().approve(id)
                                                                   : service().reject(id, QStringLiteral("declined"));
            printLine(Json{{"event", command}, {"acted", acted}});
        } else if (command == QLatin1String("cancel-pairing")) {
            service().cancelActivePairing();
        } else if (command == QLatin1String("pause") || command == QLatin1String("resume")) {
            service().isPaused = command == QLatin1String("pause");
        } else if (!command.isEmpty()) {
            fail(QStringLiteral("unknown command ") + command);
        }
    }

    ~Peer()
    {
        m_subscriptions.clear();
        m_service.reset();
    }

private:
    static void fail(const QString& what) { printLine(Json{{"event", "error"}, {"message", what}}); }

    LiveClipboardSyncService& service()
    {
        if (m_service) return *m_service;
        if (m_identityFolder.isEmpty()) m_identityFolder = m_scratch.filePath(QStringLiteral("Sync"));
        auto store = std::make_shared<SyncIdentityStore>(m_identityFolder);
        if (m_cacheFolder.isEmpty()) m_cacheFolder = m_scratch.filePath(QStringLiteral("SharedFiles"));
        auto cache = std::make_shared<SyncCacheManager>(m_cacheFolder);
        m_cache = cache;
        m_service = std::make_unique<LiveClipboardSyncService>(LiveClipboardSyncService::Facilities::ofHost(), store, cache,
                                                               false, SyncPlatform::macos);
        m_service->onRemoteClipboard = [this](const RemoteClipboardEvent& event) {
            if (const auto* files = std::get_if<RemoteClipboard::FilesManifest>(&event))
                m_manifests[files->info.transferID] = files->info;
            printLine(eventJson(event));
        };
        m_subscriptions.push_back(
            m_service->activeTransfers.subscribe([](const std::map<QUuid, SyncTransferProgress>& transfers) {
                for (const auto& [id, p] : transfers)
                    printLine(Json{{"event", "progress"},
                                   {"transferID", id.toString(QUuid::WithoutBraces)},
                                   {"bytesReceived", p.bytesReceived},
                                   {"totalBytes", p.totalBytes},
                                   {"completedFiles", p.completedFiles},
                                   {"totalFiles", p.totalFiles}});
            }));
        m_subscriptions.push_back(m_service->listenPort.subscribe([](std::uint16_t port) {
            printLine(Json{{"event", "listenPort"}, {"port", port}});
        }));
        m_subscriptions.push_back(m_service->connectedPeers.subscribe([](const std::vector<ConnectedSyncPeer>& peers) {
            Json list = Json::array();
            for (const ConnectedSyncPeer& peer : peers) list.push_back(peerJson(peer));
            printLine(Json{{"event", "connectedPeers"}, {"peers", list}});
        }));
        m_subscriptions.push_back(m_service->activePairing.subscribe([](const std::optional<ActivePairingSession>& pairing) {
            if (!pairing) {
                printLine(Json{{"event", "activePairing"}, {"active", false}});
                return;
            }
            const bool incoming = pairing->direction == ActivePairingSession::Direction::incoming;
            printLine(Json{{"event", "activePairing"},
                           {"active", true},
                           {"id", pairing->id.toString(QUuid::WithoutBraces)},
                           {"direction", incoming ? "incoming" : "outgoing"},
                           {"peerDeviceID", pairing->peerDeviceID},
                           {"peerDeviceName", pairing->peerDeviceName},
                           {"code", pairing->sasCode}});
        }));
        printLine(Json{{"event", "identity"}, {"deviceID", m_service->identity().deviceID}});
        return *m_service;
    }

    // Pulls an announced manifest; prints where each partial file resumes, then the outcome.
    void pull(const QString& argument, bool inBand)
    {
        const auto id = SyncProtocol::parseUUID(argument);
        if (!id || !m_manifests.count(*id)) return fail(QStringLiteral("no manifest ") + argument);
        const RemoteFileInfo info = m_manifests.at(*id);
        service();
        if (const auto staging = m_cache->stagingFolder(*id)) {
            for (const SharedFileEntry& entry : info.entries) {
                if (entry.isDirectory) continue;
                const auto dest = SyncPathSanitizer::resolveSafeURL(entry.relativePath, staging.value());
                const QFileInfo part(dest.value_or(QString()) + QStringLiteral(".vosksync-part"));
                if (dest && part.exists())
                    printLine(Json{{"event", "resume"}, {"fileIndex", entry.index}, {"offset", part.size()}});
            }
        }
        service().pullRemoteFiles(info, false, inBand, [argument](const ClipboardSyncService::PullResult& result) {
            if (const auto* failure = std::get_if<QString>(&result))
                return printLine(Json{{"event", "pullFailed"}, {"transferID", argument}, {"message", *failure}});
            Json paths = Json::array();
            for (const QUrl& url : std::get<QList<QUrl>>(result)) paths.push_back(url.toLocalFile());
            printLine(Json{{"event", "pulled"}, {"transferID", argument}, {"paths", paths}});
        });
    }

    void connect(const QString& address)
    {
        const auto endpoint = SyncEndpoint::parse(address, SyncHandshake::defaultListenPort);
        if (!endpoint) return fail(QStringLiteral("bad address ") + address);
        service().connectToEndpoint(*endpoint, std::nullopt);
    }

    QTemporaryDir m_scratch;
    QString m_identityFolder;
    QString m_cacheFolder;
    std::shared_ptr<SyncCacheManager> m_cache;
    std::map<QUuid, RemoteFileInfo> m_manifests;
    std::unique_ptr<LiveClipboardSyncService> m_service;
    std::vector<Subscription> m_subscriptions;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Host::install(std::make_unique<PeerHost>());
    auto peer = std::make_unique<Peer>();
    Peer* handler = peer.get();
    // Standard input is read on a thread of its own; each line is handled on the main thread.
    std::thread reader([handler] {
        std::string line;
        while (std::getline(std::cin, line))
            MainQueue::async([handler, text = QString::fromStdString(line)] { handler->handle(text.trimmed()); });
        MainQueue::async([] { QCoreApplication::quit(); });
    });
    reader.detach();
    const int status = application.exec();
    peer.reset();
    // The input thread may still be blocked reading: leave without running static destructors.
    std::fflush(stdout);
    std::_Exit(status);
}
