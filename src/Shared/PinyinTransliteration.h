#pragma once

#include <QString>

namespace Pinyin {

// The reading of one character by ICU's Han-Latin transform, as plain lower-case letters: ü (with
// or without a tone mark) written v, tone marks dropped, anything but letters left out; may be
// empty. The character itself when ICU lacks the transform's data. Each thread makes its own
// transforms, once: some 2 MB of parsed rules, and ICU's data pages with them.
QString transliteratedSyllable(const QString& character);

// Whether ICU has the transform's data.
bool canTransliterate();

}  // namespace Pinyin
