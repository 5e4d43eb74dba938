#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Pinyin readings: one plain lower-case ASCII syllable per Chinese character, the source of every
// pinyin form in the program (title indexes and the file-name index).
//
// A Chinese character (first scalar in U+4E00–9FFF, U+3400–4DBF, U+20000–2A6DF or U+F900–FAFF)
// reads as ICU's Han-Latin transliteration without tone marks, with ü written "v"; a character
// the transliteration cannot read stays itself. A short table of single characters and a table of
// words correct readings of characters that have several. Any other character gives itself,
// lower-cased by the Unicode default mapping.
namespace Pinyin {

// One syllable per character of `characters` (grapheme clusters, as Text::graphemes gives them),
// the i-th for the i-th. Callers drop whitespace first when they want it ignored: a space yields a
// space. Safe to call from any number of threads at once; readings are cached for the process.
QStringList syllables(const QStringList& characters);
// Whether some word of phraseOverrides() begins with this character (its composed form): only
// then can a character read otherwise beside others than on its own.
bool beginsWord(const QString& character);

// Readings used instead of the transliteration's for these characters on their own.
const QHash<QString, QString>& charOverrides();
// Words whose characters read differently together: word → one syllable per character. Where a
// word occurs, its syllables replace those of its characters (the leftmost, then longest, wins).
const QHash<QString, QStringList>& phraseOverrides();

}  // namespace Pinyin
