#include "Shared/PinyinTransliteration.h"

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <memory>

namespace Pinyin {
namespace {

// ICU transliterators are not thread-safe: each thread makes its own, once. Null when ICU lacks
// the transform's data, in which case no character is read.
icu::Transliterator* transliterator(const char* id)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Transliterator* t = icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, status);
    if (U_FAILURE(status)) {
        delete t;
        return nullptr;
    }
    return t;
}

icu::Transliterator* hanLatin()
{
    thread_local const std::unique_ptr<icu::Transliterator> t(transliterator("Han-Latin"));
    return t.get();
}

icu::Transliterator* stripDiacritics()
{
    thread_local const std::unique_ptr<icu::Transliterator> t(transliterator("NFD; [:Nonspacing Mark:] Remove; NFC"));
    return t.get();
}

}  // namespace

bool canTransliterate() { return hanLatin() && stripDiacritics(); }

QString transliteratedSyllable(const QString& character)
{
    icu::Transliterator* reader = hanLatin();
    icu::Transliterator* stripper = stripDiacritics();
    if (!reader || !stripper) return character;
    icu::UnicodeString u(reinterpret_cast<const UChar*>(character.utf16()), int32_t(character.size()));
    reader->transliterate(u);
    u.toLower(icu::Locale::getRoot());
    // ü with or without a tone mark is written v (lǜ → lv) before the remaining marks go.
    for (const char16_t umlaut : {u'\u00FC', u'\u01D6', u'\u01D8', u'\u01DA', u'\u01DC'})
        u.findAndReplace(icu::UnicodeString(umlaut), icu::UnicodeString(u'v'));
    stripper->transliterate(u);
    QString out;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const UChar32 c = u.char32At(i);
        if (u_isalpha(c)) out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
    }
    return out;
}

}  // namespace Pinyin
