#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <concepts>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// Interface texts are written in Chinese and looked up by that text. The bundle carries compiled
// translations (Resources/i18n/tovrane_<lang>.qm); a text without a translation is shown as written.
//
// Formats use the Foundation specifiers ("%@", "%ld", "%d", "%.1f", "%%", positional "%1$@", …),
// filled from typed arguments: a translation never drives an untyped call, and a translation whose
// specifiers differ from its key's is ignored in favour of the key.

using LArg = std::variant<QString, long long, double>;

namespace LDetail {
inline LArg toArg(const QString& s) { return s; }
inline LArg toArg(const char* s) { return QString::fromUtf8(s); }
inline LArg toArg(std::integral auto n) { return static_cast<long long>(n); }
inline LArg toArg(std::floating_point auto x) { return static_cast<double>(x); }
QString format(const QString& key, const std::vector<LArg>& args);
}  // namespace LDetail

// Marks a text that a table keeps and that is looked up with L() later, so that the translations
// list it as they list a literal given to L() directly.
constexpr const char* LNoop(const char* key) { return key; }

QString L(const QString& key);
inline QString L(const char* key) { return L(QString::fromUtf8(key)); }

// A text that stands in places where another language needs different words for it ("不限" for a
// size is "Any Size", for a folder "Anywhere"): `meaning`, a few English words, tells its places
// apart, and each has an entry of its own in the translations (the entry's comment). Shown as
// written in the development localisation.
QString LFor(const char* meaning, const char* key);

template <typename... Args>
requires(sizeof...(Args) > 0) QString L(const QString& key, const Args&... args)
{
    return LDetail::format(key, {LDetail::toArg(args)...});
}
template <typename... Args>
requires(sizeof...(Args) > 0) QString L(const char* key, const Args&... args)
{
    return LDetail::format(QString::fromUtf8(key), {LDetail::toArg(args)...});
}

namespace Localization {

// The development localisation: the language the keys are written in.
inline const QString developmentLocalization = QStringLiteral("zh-Hans");

// Settles the process's localisation once from a language order and a folder of compiled
// translations. Later calls replace it (tests); the running program settles once at start.
void settle(const QStringList& preferredLanguages, const QString& translationsFolder);
// Settles from the program's own stored language list, else the system's order, with the
// translations of the main bundle.
void settleForProcess();
// Gives the toolkit's own texts (its file dialogs' "Look in", "File name", buttons and menus) the
// settled interface language: Qt's translation of them from `folder` (Qt's translations folder
// when empty), installed on the application in place of one installed before. Nothing for the
// language Qt is written in, or where the translation is not installed. Main thread, after
// settling; whether one is installed now.
bool installToolkitTranslations(const QString& folder = {});

// The bundle's localisations ordered by the language order in effect (one entry: the best match).
QStringList preferredLocalizations();
// Grows each time the localisation is settled again; 0 before the first time.
quint64 generation();
// The localisations that the translations folder offers, the development one first.
QStringList availableLocalizations();

// Looks `key` up in the active translation, the entry for `meaning` when given (LFor(); Qt takes
// the key's plain entry when the meaning has none); the key when there is none (or it is rejected).
QString lookup(const QString& key, const char* meaning = nullptr);
// Looks `key` up in the translation of one localisation ("en") of the settled translations
// folder, whatever the interface language; each localisation's file is read once. The key when
// that localisation or the key's translation is missing (or rejected).
QString lookupIn(const QString& localization, const QString& key, const char* meaning = nullptr);

// Fills a Foundation format with typed arguments in `locale`. An invalid format (a position beyond
// 64, a width or precision beyond 1000) is given back as it stands.
QString formatString(const QString& format, const std::vector<LArg>& args, const QLocale& locale);

// The conversion of each argument a format takes, by argument position: 's' string, 'i' integer,
// 'f' floating point. Two formats agree when these are equal. An invalid format gives the one
// kind `invalidFormat`, so that no valid key agrees with it.
inline constexpr char invalidFormat = '!';
std::vector<char> argumentKinds(const QString& format);

}  // namespace Localization

// The interface language the user chose: follow the system, Simplified Chinese or English. Stored
// as the language list "AppleLanguages" in the program's own user defaults; takes effect at the
// next launch.
class AppLanguage {
public:
    enum Case { system, chinese, english };

    constexpr AppLanguage(Case c = system) : m_case(c) { }
    static constexpr std::array<Case, 3> allCases{system, chinese, english};

    Case value() const { return m_case; }
    bool operator==(const AppLanguage&) const = default;

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    static std::optional<AppLanguage> fromRawValue(const QString& raw);

    // The stored choice.
    static AppLanguage current();
    // Makes this the stored choice. Nothing is reloaded.
    void apply() const;

    // The locale of the interface: the first preferred localisation, "zh-Hans" when there is none.
    static QLocale uiLocale();
    static QString uiLocaleIdentifier();

private:
    Case m_case;
};
