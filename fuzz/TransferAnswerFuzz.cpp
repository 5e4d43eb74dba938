// What a network transfer process writes back, as the session reads it: any bytes, split anywhere,
// give frames within their bounds and an answer that is either well-formed or refused.
#include "Updates/TransferFrames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace TransferFrames;
    if (size == 0) return 0;
    // The first byte chooses where the stream is cut, as reads from a pipe cut it.
    const std::size_t piece = std::size_t(data[0]) + 1;
    Reader reader(answerTypes, Answer::framePayloadLimit);
    Answer answer;
    bool ended = false;
    for (std::size_t at = 1; at < size && !ended; at += piece) {
        const std::size_t length = std::min(piece, size - at);
        reader.append(reinterpret_cast<const char*>(data + at), qsizetype(length));
        while (auto frame = reader.next()) {
            if (frame->payload.size() > Answer::framePayloadLimit) std::abort();
            const Answer::Step step = answer.take(*frame);
            if (step == Answer::Step::head && (answer.status() < 100 || answer.status() > 999)) std::abort();
            if (answer.headers().size() > Answer::headerCountLimit) std::abort();
            if (step == Answer::Step::end || step == Answer::Step::malformed) {
                ended = true;
                break;
            }
        }
        if (reader.malformed()) break;
    }
    (void)answer.announcedLength();
    return 0;
}
