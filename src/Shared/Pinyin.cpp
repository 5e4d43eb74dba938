#include "Shared/Pinyin.h"

#include "Base/Locked.h"
#include "Shared/PinyinTable.h"
#include "Shared/PinyinTransliteration.h"
#include "Shared/Text.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Pinyin {
namespace {

struct PhraseEntry {
    const char* word;
    const char* readings;  // one syllable per character, separated by spaces
};

// clang-format off
constexpr PhraseEntry kPhrases[] = {
    {"银行", "yin hang"}, {"行业", "hang ye"}, {"行长", "hang zhang"}, {"行情", "hang qing"},
    {"排行", "pai hang"}, {"行列", "hang lie"}, {"内行", "nei hang"}, {"外行", "wai hang"},
    {"行家", "hang jia"}, {"央行", "yang hang"}, {"招行", "zhao hang"}, {"建行", "jian hang"},
    {"工行", "gong hang"}, {"农行", "nong hang"}, {"商行", "shang hang"}, {"校长", "xiao zhang"},
    {"省长", "sheng zhang"}, {"市长", "shi zhang"}, {"县长", "xian zhang"}, {"部长", "bu zhang"},
    {"院长", "yuan zhang"}, {"组长", "zu zhang"}, {"班长", "ban zhang"}, {"家长", "jia zhang"},
    {"处长", "chu zhang"}, {"局长", "ju zhang"}, {"科长", "ke zhang"}, {"队长", "dui zhang"},
    {"社长", "she zhang"}, {"董事长", "dong shi zhang"}, {"长大", "zhang da"}, {"成长", "cheng zhang"},
    {"增长", "zeng zhang"}, {"生长", "sheng zhang"}, {"长辈", "zhang bei"}, {"重新", "chong xin"},
    {"重复", "chong fu"}, {"重庆", "chong qing"}, {"重启", "chong qi"}, {"重置", "chong zhi"},
    {"重做", "chong zuo"}, {"重来", "chong lai"}, {"重叠", "chong die"}, {"重建", "chong jian"},
    {"重名", "chong ming"}, {"重试", "chong shi"}, {"重装", "chong zhuang"}, {"重写", "chong xie"},
    {"重命名", "chong ming ming"}, {"重播", "chong bo"}, {"重组", "chong zu"}, {"重逢", "chong feng"},
    {"重阳", "chong yang"}, {"重连", "chong lian"}, {"重发", "chong fa"}, {"重定向", "chong ding xiang"},
    {"音乐", "yin yue"}, {"乐器", "yue qi"}, {"乐队", "yue dui"}, {"乐团", "yue tuan"}, {"乐曲", "yue qu"},
    {"乐谱", "yue pu"}, {"声乐", "sheng yue"}, {"器乐", "qi yue"}, {"乐清", "yue qing"},
    {"首都", "shou du"}, {"成都", "cheng du"}, {"都市", "du shi"}, {"京都", "jing du"}, {"古都", "gu du"},
    {"都城", "du cheng"}, {"会计", "kuai ji"}, {"了解", "liao jie"}, {"了不起", "liao bu qi"},
    {"着急", "zhao ji"}, {"睡着", "shui zhao"}, {"着火", "zhao huo"}, {"着凉", "zhao liang"},
    {"着迷", "zhao mi"}, {"着装", "zhuo zhuang"}, {"着手", "zhuo shou"}, {"着陆", "zhuo lu"},
    {"着重", "zhuo zhong"}, {"目的", "mu di"}, {"的确", "di que"}, {"的士", "di shi"}, {"便宜", "pian yi"},
    {"弹琴", "tan qin"}, {"弹性", "tan xing"}, {"弹出", "tan chu"}, {"弹窗", "tan chuang"},
    {"弹奏", "tan zou"}, {"投降", "tou xiang"}, {"人参", "ren shen"}, {"海参", "hai shen"},
    {"率领", "shuai ling"}, {"率先", "shuai xian"}, {"坦率", "tan shuai"}, {"直率", "zhi shuai"},
    {"草率", "cao shuai"}, {"空调", "kong tiao"}, {"调整", "tiao zheng"}, {"调节", "tiao jie"},
    {"调试", "tiao shi"}, {"协调", "xie tiao"}, {"调和", "tiao he"}, {"调皮", "tiao pi"},
    {"调解", "tiao jie"}, {"调料", "tiao liao"}, {"调剂", "tiao ji"}, {"微调", "wei tiao"},
    {"出差", "chu chai"}, {"参差", "cen ci"}, {"厦门", "xia men"}, {"薄荷", "bo he"}, {"薄弱", "bo ruo"},
    {"单薄", "dan bo"}, {"微薄", "wei bo"}, {"传记", "zhuan ji"}, {"自传", "zi zhuan"},
    {"还钱", "huan qian"}, {"归还", "gui huan"}, {"还款", "huan kuan"}, {"退还", "tui huan"},
    {"偿还", "chang huan"}, {"还原", "huan yuan"}, {"给予", "ji yu"}, {"供给", "gong ji"},
    {"角色", "jue se"}, {"西藏", "xi zang"}, {"宝藏", "bao zang"}, {"校验", "jiao yan"},
    {"校对", "jiao dui"}, {"校准", "jiao zhun"}, {"校正", "jiao zheng"}, {"模板", "mu ban"},
    {"模样", "mu yang"}, {"模具", "mu ju"}, {"蚌埠", "beng bu"}, {"六安", "lu an"}, {"反省", "fan xing"},
};
// clang-format on

struct Phrase {
    QStringList characters;
    QStringList syllables;
};

char32_t firstScalar(const QString& character)
{
    if (character.isEmpty()) return 0;
    const QChar c = character.at(0);
    if (c.isHighSurrogate() && character.size() > 1 && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, character.at(1));
    return c.unicode();
}

bool isChinese(const QString& character)
{
    const char32_t c = firstScalar(character);
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF)
           || (c >= 0xF900 && c <= 0xFAFF);
}

// In the Chinese ranges only the compatibility ideographs (U+F900–FAFF) have canonical equivalents,
// mostly a unified ideograph (U+FA08 is 行): such a character is read, and found in the words and
// the overrides, as its composed form.
bool isCompatibilityIdeograph(const QString& character)
{
    const char32_t c = firstScalar(character);
    return c >= 0xF900 && c <= 0xFAFF;
}

QString lowercasedCharacter(const QString& character)
{
    if (character.size() == 1 && character.at(0).unicode() < 0x80) return character.toLower();
    return Text::lowercased(character);
}

// The reading of one character, plain lower-case letters; may be empty. A single code point comes
// from the table made at build time; anything else (a character with marks or selectors after it)
// from the transform itself.
QString computeSyllable(const QString& character)
{
    const char32_t c = firstScalar(character);
    if (character.size() == (c > 0xFFFF ? 2 : 1)) {
        if (std::optional<QString> reading = PinyinTable::reading(c)) return std::move(*reading);
    }
    return transliteratedSyllable(character);
}

// Readings produced by the transliteration, shared by every thread for the life of the process.
Locked<QHash<QString, QString>>& cache()
{
    static Locked<QHash<QString, QString>> cells;
    return cells;
}

// The word table by first character, longest words first.
const QHash<QString, std::vector<Phrase>>& phrasesByFirstChar()
{
    static const QHash<QString, std::vector<Phrase>> table = [] {
        QHash<QString, std::vector<Phrase>> byFirst;
        for (const PhraseEntry& entry : kPhrases) {
            Phrase phrase{Text::graphemes(QString::fromUtf8(entry.word)),
                          QString::fromUtf8(entry.readings).split(u' ', Qt::SkipEmptyParts)};
            if (phrase.characters.isEmpty() || phrase.characters.size() != phrase.syllables.size()) continue;
            byFirst[phrase.characters.first()].push_back(std::move(phrase));
        }
        for (auto& list : byFirst)
            std::stable_sort(list.begin(), list.end(),
                             [](const Phrase& a, const Phrase& b) { return a.characters.size() > b.characters.size(); });
        return byFirst;
    }();
    return table;
}

}  // namespace

const QHash<QString, QString>& charOverrides()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("地"), QStringLiteral("di")},
        {QStringLiteral("长"), QStringLiteral("chang")},
    };
    return table;
}

const QHash<QString, QStringList>& phraseOverrides()
{
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> words;
        for (const PhraseEntry& entry : kPhrases)
            words.insert(QString::fromUtf8(entry.word), QString::fromUtf8(entry.readings).split(u' ', Qt::SkipEmptyParts));
        return words;
    }();
    return table;
}

bool beginsWord(const QString& character) { return phrasesByFirstChar().contains(character); }

QStringList syllables(const QStringList& characters)
{
    const qsizetype n = characters.size();
    QStringList result(n);
    QStringList keys = characters;  // canonical forms of the Chinese characters, the others as given
    std::vector<qsizetype> chinese;
    for (qsizetype k = 0; k < n; ++k) {
        if (isChinese(characters[k])) {
            chinese.push_back(k);
            if (isCompatibilityIdeograph(characters[k])) keys[k] = Text::nfc(characters[k]);
        } else {
            result[k] = lowercasedCharacter(characters[k]);
        }
    }

    // Known readings under the lock; the transliteration itself runs outside it.
    std::vector<qsizetype> missing;
    if (!chinese.empty()) {
        const QHash<QString, QString>& overrides = charOverrides();
        cache().withLock([&](QHash<QString, QString>& known) {
            for (const qsizetype k : chinese) {
                if (const auto o = overrides.constFind(keys.at(k)); o != overrides.constEnd())
                    result[k] = *o;
                else if (const auto c = known.constFind(keys.at(k)); c != known.constEnd())
                    result[k] = *c;
                else
                    missing.push_back(k);
            }
        });
    }
    if (!missing.empty()) {
        QHash<QString, QString> computed;
        for (const qsizetype k : missing) {
            auto it = computed.find(keys.at(k));
            if (it == computed.end()) it = computed.insert(keys.at(k), computeSyllable(keys.at(k)));
            result[k] = *it;
        }
        cache().withLock([&](QHash<QString, QString>& known) {
            for (auto it = computed.cbegin(); it != computed.cend(); ++it) known.insert(it.key(), it.value());
        });
    }

    // Words: leftmost first, then the longest at that position; words never overlap.
    const QHash<QString, std::vector<Phrase>>& phrases = phrasesByFirstChar();
    qsizetype w = 0;
    while (w < n) {
        qsizetype advance = 1;
        if (const auto list = phrases.constFind(keys.at(w)); list != phrases.constEnd()) {
            for (const Phrase& phrase : *list) {
                const qsizetype m = phrase.characters.size();
                if (w + m > n || !std::equal(phrase.characters.cbegin(), phrase.characters.cend(), keys.cbegin() + w)) continue;
                std::copy(phrase.syllables.cbegin(), phrase.syllables.cend(), result.begin() + w);
                advance = m;
                break;
            }
        }
        w += advance;
    }
    return result;
}

}  // namespace Pinyin
