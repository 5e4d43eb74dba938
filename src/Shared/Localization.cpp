#include "Shared/Localization.h"

#include "Base/Locked.h"
#include "Base/Log.h"
#include "Platform/UserDefaults.h"
#include "Shared/AppBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QSet>
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <charconv>
#include <limits>
#include <cmath>

namespace Localization {
namespace {

const QString languagesKey = QStringLiteral("AppleLanguages");
const char* const translationContext = "Tovrane";

struct State {
    QString chosen = developmentLocalization;
    QStringList available{developmentLocalization};
    std::shared_ptr<QTranslator> translator;  // none for the development localisation
    QString folder;  // the translations folder settled on
};

Locked<std::shared_ptr<const State>>& stateCell()
{
    static Locked<std::shared_ptr<const State>> cell;
    return cell;
}

std::atomic<quint64> settledCount{0};

Locked<QSet<QString>>& rejectedKeys()
{
    static Locked<QSet<QString>> cell;
    return cell;
}

std::shared_ptr<const State> state()
{
    auto current = stateCell().read();
    if (!current) {
        settleForProcess();
        current = stateCell().read();
    }
    return current;
}

// "en-US" → {"en", "", "US"}; "zh-Hans-CN" → {"zh", "Hans", "CN"}.
struct Tag {
    QString language, script, region;
};

Tag parseTag(QString tag)
{
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList parts = tag.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    Tag t;
    if (parts.isEmpty()) return t;
    t.language = parts[0].toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 4 && t.script.isEmpty())
            t.script = parts[i].left(1).toUpper() + parts[i].mid(1).toLower();
        else if (t.region.isEmpty())
            t.region = parts[i].toUpper();
    }
    if (t.language == QLatin1String("zh") && t.script.isEmpty()) {
        static const QSet<QString> traditional{QStringLiteral("TW"), QStringLiteral("HK"), QStringLiteral("MO")};
        t.script = traditional.contains(t.region) ? QStringLiteral("Hant") : QStringLiteral("Hans");
    }
    return t;
}

bool matches(const QString& preferred, const QString& localization)
{
    const Tag p = parseTag(preferred), l = parseTag(localization);
    if (p.language.isEmpty() || p.language != l.language) return false;
    if (!l.script.isEmpty() && p.script != l.script) return false;
    return l.region.isEmpty() || p.region == l.region;
}

}  // namespace

void settle(const QStringList& preferredLanguages, const QString& translationsFolder)
{
    auto next = std::make_shared<State>();
    next->folder = translationsFolder;
    const QDir folder(translationsFolder);
    if (!translationsFolder.isEmpty() && folder.exists()) {
        // "tovrane_*.qm", compared by hand: a name filter would compile a regular expression at
        // every start for it.
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) {
            if (!file.startsWith(QLatin1String("tovrane_"), Qt::CaseInsensitive)
                || !file.endsWith(QLatin1String(".qm"), Qt::CaseInsensitive))
                continue;
            const QString lang = file.mid(8, file.size() - 8 - 3).replace(QLatin1Char('_'), QLatin1Char('-'));
            if (!next->available.contains(lang)) next->available.append(lang);
        }
    }
    for (const QString& preferred : preferredLanguages) {
        auto found = std::find_if(next->available.begin(), next->available.end(),
                                  [&](const QString& loc) { return matches(preferred, loc); });
        if (found != next->available.end()) {
            next->chosen = *found;
            break;
        }
    }
    if (next->chosen != developmentLocalization) {
        auto translator = std::make_shared<QTranslator>();
        QString name = next->chosen;
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (translator->load(folder.filePath(QStringLiteral("tovrane_%1.qm").arg(name))))
            next->translator = std::move(translator);
    }
    rejectedKeys().write({});
    stateCell().write(std::move(next));
    settledCount.fetch_add(1, std::memory_order_release);
}

void settleForProcess()
{
    const auto stored = UserDefaults::current().stringList(languagesKey);
    const QStringList order = stored && !stored->isEmpty() ? *stored : QLocale::system().uiLanguages();
    settle(order, AppBundle::main().resourcePath(QStringLiteral("i18n")));
}

bool installToolkitTranslations(const QString& folder)
{
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QLocale locale(state()->chosen);
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return false;
    const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    // "zh-Hans" is Qt's "zh_CN".
    if (!translator->load(QStringLiteral("qtbase_") + locale.name(), where)
        && !translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), where))
        return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    installed = std::move(translator);
    return true;
}

QString lookupIn(const QString& localization, const QString& key, const char* meaning)
{
    // One translator per folder and localisation, loaded on first use; none when it has no file.
    static Locked<std::map<QString, std::shared_ptr<const QTranslator>>> translators;
    const QString folder = state()->folder;
    if (folder.isEmpty() || localization == developmentLocalization) return key;
    QString name = localization;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QString file = QDir(folder).filePath(QStringLiteral("tovrane_%1.qm").arg(name));
    const auto translator = translators.withLock([&](std::map<QString, std::shared_ptr<const QTranslator>>& loaded) {
        auto found = loaded.find(file);
        if (found == loaded.end()) {
            auto made = std::make_shared<QTranslator>();
            found = loaded.emplace(file, made->load(file) ? std::move(made) : nullptr).first;
        }
        return found->second;
    });
    if (!translator) return key;
    const QByteArray utf8 = key.toUtf8();
    const QString translated = translator->translate(translationContext, utf8.constData(), meaning);
    if (translated.isEmpty() || argumentKinds(translated) != argumentKinds(key)) return key;
    return translated;
}

QStringList preferredLocalizations() { return {state()->chosen}; }

quint64 generation() { return settledCount.load(std::memory_order_acquire); }
QStringList availableLocalizations() { return state()->available; }

QString lookup(const QString& key, const char* meaning)
{
    const auto current = state();
    if (!current->translator) return key;
    const QByteArray utf8 = key.toUtf8();
    const QString translated = current->translator->translate(translationContext, utf8.constData(), meaning);
    if (translated.isEmpty()) return key;
    if (argumentKinds(translated) != argumentKinds(key)) {
        const bool first = rejectedKeys().withLock([&](QSet<QString>& keys) {
            if (keys.contains(key)) return false;
            keys.insert(key);
            return true;
        });
        if (first) Log::app().error(QStringLiteral("译文的格式与原文不符，改用原文：%1").arg(key));
        return key;
    }
    return translated;
}

namespace {

struct Spec {
    qsizetype start = 0;
    qsizetype length = 0;
    int argIndex = -1;  // -1 for "%%"
    QChar conversion;
    QString flags;
    int width = -1;
    int precision = -1;
};

char kindOf(QChar conversion)
{
    switch (conversion.unicode()) {
    case '@':
    case 's':
    case 'S': return 's';
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'c':
    case 'C': return 'i';
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': return 'f';
    default: return 0;
    }
}

// Positions, widths and precisions beyond these make a format invalid (no format has that many
// arguments, no text needs such padding), which keeps the numbers small and the output bounded.
constexpr int maxPosition = 64;
constexpr int maxWidthOrPrecision = 1000;

// Reads digits at `at` (moving it), saturating just above `cap`.
int digitsUpTo(const QString& format, qsizetype& at, int cap)
{
    int number = 0;
    while (at < format.size() && format[at].isDigit()) {
        number = std::min(number * 10 + format[at].digitValue(), cap + 1);
        ++at;
    }
    return number;
}

// Every specifier of a format, in order. Text that is not a complete specifier stays literal.
// `valid` turns false for a specifier beyond the caps above.
std::vector<Spec> parse(const QString& format, bool* valid = nullptr)
{
    if (valid) *valid = true;
    std::vector<Spec> specs;
    int sequential = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (format[i] != QLatin1Char('%')) continue;
        Spec s;
        s.start = i;
        qsizetype j = i + 1;
        if (j < n && format[j] == QLatin1Char('%')) {
            s.length = 2;
            s.conversion = QLatin1Char('%');
            specs.push_back(s);
            i = j;
            continue;
        }
        // Optional position "N$".
        qsizetype k = j;
        const int number = digitsUpTo(format, k, maxPosition);
        int position = -1;
        if (k > j && k < n && format[k] == QLatin1Char('$') && number > 0) {
            position = number - 1;
            j = k + 1;
        }
        while (j < n && QStringLiteral("-+ 0#'").contains(format[j])) s.flags.append(format[j++]);
        if (j < n && format[j].isDigit()) s.width = digitsUpTo(format, j, maxWidthOrPrecision);
        if (j < n && format[j] == QLatin1Char('.')) {
            ++j;
            s.precision = digitsUpTo(format, j, maxWidthOrPrecision);
        }
        while (j < n && QStringLiteral("hlqLzjt").contains(format[j])) ++j;
        if (j >= n || !kindOf(format[j])) continue;  // not a specifier: literal text
        if (position >= maxPosition || s.width > maxWidthOrPrecision || s.precision > maxWidthOrPrecision) {
            if (valid) *valid = false;
            return {};
        }
        s.conversion = format[j];
        s.length = j - i + 1;
        s.argIndex = position >= 0 ? position : sequential++;
        specs.push_back(s);
        i = j;
    }
    return specs;
}

QString asString(const LArg& arg)
{
    if (auto s = std::get_if<QString>(&arg)) return *s;
    if (auto n = std::get_if<long long>(&arg)) return QString::number(*n);
    return QString::number(std::get<double>(arg), 'g', 15);
}

long long asInteger(const LArg& arg)
{
    if (auto n = std::get_if<long long>(&arg)) return *n;
    if (auto d = std::get_if<double>(&arg)) {
        // Clamped before converting: a double beyond the range of long long has no conversion.
        if (!std::isfinite(*d)) return 0;
        if (*d >= 9223372036854775808.0) return std::numeric_limits<long long>::max();
        if (*d < -9223372036854775808.0) return std::numeric_limits<long long>::min();
        return static_cast<long long>(*d);
    }
    return std::get<QString>(arg).toLongLong();
}

double asDouble(const LArg& arg)
{
    if (auto d = std::get_if<double>(&arg)) return *d;
    if (auto n = std::get_if<long long>(&arg)) return double(*n);
    return std::get<QString>(arg).toDouble();
}

QString pad(QString text, const Spec& s)
{
    if (s.width <= text.size()) return text;
    const qsizetype fill = s.width - text.size();
    if (s.flags.contains(QLatin1Char('-'))) return text + QString(fill, QLatin1Char(' '));
    const bool zero = s.flags.contains(QLatin1Char('0')) && kindOf(s.conversion) != 's';
    if (zero) {
        const bool sign = !text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'));
        return text.left(sign ? 1 : 0) + QString(fill, QLatin1Char('0')) + text.mid(sign ? 1 : 0);
    }
    return QString(fill, QLatin1Char(' ')) + text;
}

// A floating-point number as printf writes it (correctly rounded, ties to even on the exact
// binary value), with the locale's decimal separator.
QString floating(double value, std::chars_format format, int precision, const QLocale& locale)
{
    char buffer[maxWidthOrPrecision + 400];  // the largest double in fixed form, at the largest precision
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (result.ec != std::errc()) return QString::number(value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

QString render(const Spec& s, const LArg& arg, const QLocale& locale)
{
    QString text;
    switch (s.conversion.unicode()) {
    case '@':
    case 's':
    case 'S':
        text = asString(arg);
        if (s.precision >= 0) text = text.left(s.precision);
        break;
    case 'd':
    case 'i': text = QString::number(asInteger(arg)); break;
    case 'u': text = QString::number(static_cast<unsigned long long>(asInteger(arg))); break;
    case 'x': text = QString::number(static_cast<unsigned long long>(asInteger(arg)), 16); break;
    case 'X': text = QString::number(static_cast<unsigned long long>(asInteger(arg)), 16).toUpper(); break;
    case 'o': text = QString::number(static_cast<unsigned long long>(asInteger(arg)), 8); break;
    case 'c':
    case 'C': {
        const char32_t c = char32_t(asInteger(arg));
        text = QString::fromUcs4(&c, 1);
    } break;
    case 'f':
    case 'F': text = floating(asDouble(arg), std::chars_format::fixed, s.precision < 0 ? 6 : s.precision, locale); break;
    case 'e':
    case 'E':
        text = floating(asDouble(arg), std::chars_format::scientific, s.precision < 0 ? 6 : s.precision, locale);
        if (s.conversion == QLatin1Char('E')) text = text.toUpper();
        break;
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        text = floating(asDouble(arg), std::chars_format::general, s.precision < 0 ? 6 : std::max(1, s.precision), locale);
        if (s.conversion == QLatin1Char('G')) text = text.toUpper();
        break;
    }
    if (s.flags.contains(QLatin1Char('+')) && kindOf(s.conversion) != 's' && !text.startsWith(QLatin1Char('-')))
        text.prepend(QLatin1Char('+'));
    return pad(text, s);
}

}  // namespace

std::vector<char> argumentKinds(const QString& format)
{
    bool valid = true;
    const std::vector<Spec> specs = parse(format, &valid);
    if (!valid) return {invalidFormat};
    std::vector<char> kinds;
    for (const Spec& s : specs) {
        if (s.argIndex < 0) continue;
        if (size_t(s.argIndex) >= kinds.size()) kinds.resize(size_t(s.argIndex) + 1, 0);
        kinds[size_t(s.argIndex)] = kindOf(s.conversion);
    }
    return kinds;
}

QString formatString(const QString& format, const std::vector<LArg>& args, const QLocale& locale)
{
    bool valid = true;
    const std::vector<Spec> specs = parse(format, &valid);
    if (!valid) return format;
    QString out;
    out.reserve(format.size() + 16);
    qsizetype at = 0;
    for (const Spec& s : specs) {
        out.append(QStringView(format).mid(at, s.start - at));
        at = s.start + s.length;
        if (s.argIndex < 0) {
            out.append(QLatin1Char('%'));
        } else if (size_t(s.argIndex) < args.size()) {
            out.append(render(s, args[size_t(s.argIndex)], locale));
        }
        // A specifier without an argument is dropped: the call sites pass what their keys take.
    }
    out.append(QStringView(format).mid(at));
    return out;
}

}  // namespace Localization

QString L(const QString& key) { return Localization::lookup(key); }
QString LFor(const char* meaning, const char* key) { return Localization::lookup(QString::fromUtf8(key), meaning); }

QString LDetail::format(const QString& key, const std::vector<LArg>& args)
{
    return Localization::formatString(Localization::lookup(key), args, AppLanguage::uiLocale());
}

QString AppLanguage::rawValue() const
{
    switch (m_case) {
    case chinese: return QStringLiteral("zh-Hans");
    case english: return QStringLiteral("en");
    case system: break;
    }
    return QStringLiteral("system");
}

QString AppLanguage::title() const
{
    switch (m_case) {
    case chinese: return QStringLiteral("简体中文");
    case english: return QStringLiteral("English");
    case system: break;
    }
    return L("跟随系统");
}

std::optional<AppLanguage> AppLanguage::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (AppLanguage(c).rawValue() == raw) return AppLanguage(c);
    return std::nullopt;
}

AppLanguage AppLanguage::current()
{
    const auto list = UserDefaults::current().stringList(QStringLiteral("AppleLanguages"));
    if (!list || list->isEmpty()) return system;
    if (list->first() == QLatin1String("zh-Hans")) return chinese;
    if (list->first() == QLatin1String("en")) return english;
    return system;
}

void AppLanguage::apply() const
{
    UserDefaults& defaults = UserDefaults::current();
    if (m_case == system)
        defaults.remove(QStringLiteral("AppleLanguages"));
    else
        defaults.setStringList(QStringLiteral("AppleLanguages"), {rawValue()});
}

QString AppLanguage::uiLocaleIdentifier()
{
    const QStringList preferred = Localization::preferredLocalizations();
    return preferred.isEmpty() ? Localization::developmentLocalization : preferred.first();
}

QLocale AppLanguage::uiLocale() { return QLocale(uiLocaleIdentifier()); }
