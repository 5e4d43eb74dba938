// A program that keeps changing a clipboard history and saving it, for the tests that kill it
// part-way. Arguments: the store folder and a seed. It opens the folder's history, then for n = 0,
// 1, …: adds the text "#n <seed> …" (some of them large), at n = 6, 13, 20, … removes the text of
// n − 5, saves with a wait and prints n once the save has returned. The saves append to the
// journal, and every tenth writes the history file whole (as a fold does), so a kill lands in an
// append, in a whole write or between them.
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"
#include "ClipboardStore/StoreTestSupport.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    SimHost::Scope sim;
    const unsigned seed = unsigned(std::strtoul(argv[2], nullptr, 10));
    std::mt19937 random(seed);
    ClipboardStore store(QString::fromLocal8Bit(argv[1]));
    ClipboardStoreTestAccess::setJournalLimits(store, {0, 64 << 10, std::chrono::hours(1)});
    for (int n = 0;; ++n) {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::text;
        QString text = QStringLiteral("#%1 %2 ").arg(n).arg(seed);
        text += QString(int(random() % 4 == 0 ? 40'000 : 200), QChar(u'a' + char16_t(random() % 26)));
        capture.text = text;
        capture.fingerprint = ClipboardStore::fingerprint({text.toUtf8()});
        store.add(capture, 100'000, 0, false, sim->clock().wallNow());
        if (n % 7 == 6) {
            const QString gone = QStringLiteral("#%1 ").arg(n - 5);
            for (const ClipboardItem& item : store.items())
                if (item.text && item.text->startsWith(gone)) {
                    store.deleteItems({item.id});
                    break;
                }
        }
        sim->clock().advance(1.0);
        if (!(n % 10 == 9 ? store.saveWhole() : store.saveNow())) return 1;
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}
