#include "FileSearch/Index/NameGrams.h"

NameGrams NameGrams::full()
{
    NameGrams g;
    g.triples.fill(~std::uint64_t(0));
    g.syllablePairs.fill(~std::uint64_t(0));
    return g;
}

NameGrams NameGrams::empty()
{
    NameGrams g;
    g.triples.fill(0);
    g.syllablePairs.fill(0);
    return g;
}

void NameGrams::addForm(std::span<const std::uint8_t> form)
{
    for (std::size_t i = 2; i < form.size(); ++i) {
        const unsigned bit = tripleBit(form[i - 2], form[i - 1], form[i]);
        triples[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
}

void NameGrams::addPinyin(std::span<const std::uint8_t> packed)
{
    auto set = [this](std::uint8_t a, std::uint8_t b) {
        const unsigned bit = syllablePairBit(a, b);
        syllablePairs[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    };
    // The bytes of the syllable before the current one (none after an unusable syllable), and of
    // the current one so far.
    std::size_t previousStart = 0, previousEnd = 0;
    std::size_t start = 0;
    bool usable = false;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const std::uint8_t b = packed[i];
        if (b < 0x80) {
            // A new syllable: the one that ends here becomes the previous one.
            if (usable) {
                previousStart = start;
                previousEnd = i;
            } else {
                previousStart = previousEnd = i;
            }
            start = i;
            usable = b != 0;
            if (!usable) continue;
            for (std::size_t k = previousStart; k < previousEnd; ++k) set(packed[k] & 0x7F, b);
        } else if (usable) {
            set(packed[i - 1] & 0x7F, b & 0x7F);
        }
    }
}

NameGrams NameGrams::ofWord(std::span<const std::uint8_t> bytes, bool isASCII)
{
    NameGrams g = empty();
    g.addForm(bytes);
    if (isASCII && bytes.size() < pinyinBytes) {
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            const unsigned bit = syllablePairBit(bytes[i - 1], bytes[i]);
            g.syllablePairs[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        }
    }
    return g;
}
