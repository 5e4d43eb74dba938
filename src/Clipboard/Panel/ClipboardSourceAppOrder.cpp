#include "Clipboard/Panel/ClipboardSourceAppOrder.h"

#include "Shared/AppInfo.h"
#include "Shared/Localization.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// A collator of the interface locale, case-insensitive, with digits compared by value; absent when
// ICU cannot make one (then names compare by code point).
std::unique_ptr<icu::Collator> makeSourceAppCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = AppLanguage::uiLocale().bcp47Name().toUtf8();
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::forLanguageTag(name.constData(), status), status));
    if (U_FAILURE(status) || !collator) return nullptr;
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

// The collator of the interface locale as it is now, made once for each locale on each thread
// (the panel sorts its applications on every keystroke).
const icu::Collator* sourceAppCollator()
{
    thread_local QByteArray madeFor;
    thread_local std::unique_ptr<icu::Collator> collator;
    thread_local bool made = false;
    const QByteArray name = AppLanguage::uiLocale().bcp47Name().toUtf8();
    if (!made || name != madeFor) {
        collator = makeSourceAppCollator();
        madeFor = name;
        made = true;
    }
    return collator.get();
}

icu::UnicodeString sourceAppUnicode(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

int compareIdentifiers(const QString& a, const QString& b)
{
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())) return -1;
    if (std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end())) return 1;
    return 0;
}

bool precedesWith(const icu::Collator* collator, const QString& nameA, const QString& a, const QString& nameB, const QString& b)
{
    int order = 0;
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        order = collator->compare(sourceAppUnicode(nameA), sourceAppUnicode(nameB), status);
        if (U_FAILURE(status)) order = 0;
    } else {
        order = compareIdentifiers(nameA, nameB);
    }
    if (order != 0) return order < 0;
    return compareIdentifiers(a, b) < 0;
}

}  // namespace

namespace ClipboardSourceAppOrder {

bool precedes(const QString& a, const QString& b)
{
    return precedesWith(sourceAppCollator(), AppInfo::name(a), a, AppInfo::name(b), b);
}

std::vector<QString> sorted(std::vector<QString> bundleIDs)
{
    const icu::Collator* collator = sourceAppCollator();
    std::map<QString, QString> names;
    for (const QString& id : bundleIDs) names.emplace(id, AppInfo::name(id));
    std::stable_sort(bundleIDs.begin(), bundleIDs.end(),
                     [&](const QString& a, const QString& b) { return precedesWith(collator, names.at(a), a, names.at(b), b); });
    return bundleIDs;
}

}  // namespace ClipboardSourceAppOrder
