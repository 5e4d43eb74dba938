// The bytes another program's clipboard owner writes into the properties the X11 clipboard reader
// reads: a TARGETS reply, the size an INCR property announces and the chunks of an incremental
// transfer. Any bytes give bounded values without a crash: at most the most targets read, no empty
// or repeated target, and a transfer that never holds more than its limit.
//
// Input: the first byte picks the transfer's limit; the rest is the TARGETS reply, the INCR value
// and the chunks at once, cut into chunks at each 0x1e byte (a chunk starting with 0x1f says bytes
// were left unread after it).
#include "Platform/Linux/X11SelectionData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const qsizetype limit = qsizetype(data[0]) * 7;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const std::vector<std::uint32_t> atoms = X11SelectionData::targetAtoms(bytes);
    if (atoms.size() > X11SelectionData::maxTargets || qsizetype(atoms.size()) * 4 > bytes.size()) std::abort();
    // Atoms named as a server might name them: some unknown (empty), many alike.
    QStringList names;
    for (std::uint32_t atom : atoms) names.append(atom % 5 == 0 ? QString() : QString::number(atom % 97));
    const QStringList targets = X11SelectionData::distinctTargets(names);
    for (qsizetype i = 0; i < targets.size(); ++i)
        if (targets[i].isEmpty() || targets.indexOf(targets[i]) != i || !names.contains(targets[i])) std::abort();
    for (const QString& target : targets) (void)X11SelectionData::formatOfTarget(target);

    if (const auto announced = X11SelectionData::announcedSize(bytes); announced && bytes.size() < 4) std::abort();

    X11SelectionData::IncrementalTransfer transfer(limit);
    for (const QByteArray& piece : bytes.split('\x1e')) {
        const std::uint32_t asked = transfer.nextRequestLength();
        if (qint64(asked) * 4 <= limit - transfer.bytes().size()) std::abort();
        const bool leftOver = piece.startsWith('\x1f');
        // The server answers at most what was asked.
        const QByteArray chunk = piece.mid(leftOver ? 1 : 0).left(qsizetype(asked) * 4);
        const auto step = transfer.take(chunk, leftOver ? 1 : 0, chunk.isEmpty() ? 0 : std::uint8_t(chunk[0]));
        if (transfer.bytes().size() > limit) std::abort();
        if (step != X11SelectionData::IncrementalTransfer::Step::more) break;
    }
    return 0;
}
