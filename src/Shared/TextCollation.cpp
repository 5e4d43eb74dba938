#include "Shared/Localization.h"
#include "Shared/Text.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <memory>

namespace {

// One thread's collator, made again only when the interface locale has changed.
struct StandardCollator {
    QString locale;
    quint64 generation = 0;  // the localisation's generation the locale was read in
    bool made = false;
    std::unique_ptr<icu::Collator> collator;  // null when ICU could make none
};

icu::Collator* makeCollator(StandardCollator& cached, bool numeric)
{
    // Reading the interface locale takes a lock and copies; between settlements it cannot change.
    const quint64 generation = Localization::generation();
    if (cached.made && generation != 0 && cached.generation == generation) return cached.collator.get();
    const QString locale = AppLanguage::uiLocaleIdentifier();
    cached.generation = generation;
    if (cached.made && cached.locale == locale) return cached.collator.get();
    cached.made = true;
    cached.locale = locale;
    cached.collator.reset();
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray tag = QLocale(locale).bcp47Name().toUtf8();
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::forLanguageTag(tag.constData(), status), status));
    if (U_FAILURE(status) || !collator) return nullptr;
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, status);
    if (U_FAILURE(status)) return nullptr;
    cached.collator = std::move(collator);
    return cached.collator.get();
}

icu::Collator* standardCollator()
{
    thread_local StandardCollator cached;
    return makeCollator(cached, true);
}

icu::Collator* caseInsensitiveCollator()
{
    thread_local StandardCollator cached;
    return makeCollator(cached, false);
}

int collate(icu::Collator& collator, const QString& a, const QString& b, bool& failed)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order = collator.compare(
        icu::UnicodeString(reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size())),
        icu::UnicodeString(reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size())), status);
    failed = U_FAILURE(status);
    return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
}

int compareByScalars(const QString& a, const QString& b)
{
    const QList<uint> x = Text::nfc(a).toUcs4(), y = Text::nfc(b).toUcs4();
    if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())) return -1;
    if (std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end())) return 1;
    return 0;
}

}  // namespace

namespace Text {

int localizedStandardCompare(const QString& a, const QString& b)
{
    icu::Collator* collator = standardCollator();
    if (!collator) return compareByScalars(Text::lowercased(a), Text::lowercased(b));
    bool failed = false;
    const int order = collate(*collator, a, b, failed);
    return failed ? compareByScalars(a, b) : order;
}

int localizedCaseInsensitiveCompare(const QString& a, const QString& b)
{
    icu::Collator* collator = caseInsensitiveCollator();
    bool failed = !collator;
    const int order = collator ? collate(*collator, a, b, failed) : 0;
    return failed ? compareByScalars(Text::folded(a), Text::folded(b)) : order;
}

}  // namespace Text
