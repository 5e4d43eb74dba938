#pragma once

#include <QString>

#include <optional>

// The readings of single Chinese characters by ICU's Han-Latin transform (Pinyin::
// transliteratedSyllable), written out for every code point of the Chinese ranges when the program
// is built (tools/PinyinTableMaker.cpp), so that reading a text costs neither the transform's
// time nor its memory (some 2 MB of parsed rules and 4 MB of ICU's data pages in each process).
namespace PinyinTable {

// The reading of the code point (possibly empty, or the character itself where the transform
// leaves it); absent outside the Chinese ranges, and for every code point when the build's ICU
// lacked the transform.
std::optional<QString> reading(char32_t c);

}  // namespace PinyinTable
