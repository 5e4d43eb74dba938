#pragma once

#include "Shared/PinyinIndex.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// A place of the system's own configuration that the search panel can open: a settings pane or a
// section of one, a system utility, or the settings application itself. A plain record, immutable
// once built (copies share it). The matching forms are derived once, when the feature is made, so
// that ranking a query compares prepared texts only.
class SystemFeature {
public:
    // Where a feature leads; also the feature's identity.
    class Destination {
    public:
        enum class Case { pane = 0, utility = 1, settingsApp = 2 };

        // A settings pane by its identifier, optionally followed by "?" and a section inside it.
        static Destination pane(QString identifier) { return {Case::pane, std::move(identifier)}; }
        // An application of the system's Utilities folder, by name without ".app".
        static Destination utility(QString name) { return {Case::utility, std::move(name)}; }
        // The settings application as a whole.
        static Destination settingsApp() { return {Case::settingsApp, {}}; }

        Case value() const { return m_case; }
        // The identifier or name; empty for settingsApp.
        const QString& text() const { return m_text; }

        // The address that opens the destination.
        QUrl url() const;

        // Same case and the same text.
        bool operator==(const Destination&) const = default;

    private:
        Destination(Case c, QString text) : m_case(c), m_text(std::move(text)) { }

        Case m_case;
        QString m_text;
    };

    // `keywords`, `subjects` and `needs` are entries joined by "|" (empty for none).
    SystemFeature(const QString& title, Destination destination, const QString& symbol, const QString& keywords,
                  const QString& subjects, const QString& needs);

    // The display title in Chinese, also its localisation key.
    const QString& title() const { return d->title; }
    // The title as the interface shows it: the localised title, or for the system monitor the name
    // of the desktop's own (DesktopWords). Main thread.
    QString shownTitle() const;
    const Destination& destination() const { return d->destination; }
    const Destination& id() const { return d->destination; }
    // The name of the symbol shown with it.
    const QString& symbol() const { return d->symbol; }
    const QString& foldedTitle() const { return d->foldedTitle; }
    // The folded keywords in stored order, then the initials and the full pinyin of the title
    // (both present even when empty).
    const QStringList& aliases() const { return d->aliases; }
    // The folded subjects (what a problem is about) and needs (what the user wants done).
    const QStringList& subjects() const { return d->subjects; }
    const QStringList& needs() const { return d->needs; }
    const PinyinIndex& pinyin() const { return d->pinyin; }

    // The localised caption shown under the feature.
    QString category() const;

    // The folded entries of a "|"-joined text, in order and with duplicates; entries that fold to
    // nothing are dropped.
    static QStringList words(const QString& text);

    // The built-in features in catalogue order, built once on first use (from any thread).
    static const std::vector<SystemFeature>& catalog();
    // A fresh build of the same features (catalog() keeps the one made on first use).
    static std::vector<SystemFeature> makeCatalog();

    // The features for what the user typed, best first: at most three strong matches, or every
    // match with weaker kinds included (and the whole catalogue for an empty text) when browsing.
    static std::vector<SystemFeature> search(const QString& text, bool browse);
    // The same over `features` in place of the catalogue (their order breaks ties).
    static std::vector<SystemFeature> search(const QString& text, bool browse, const std::vector<SystemFeature>& features);

    bool operator==(const SystemFeature& other) const;

private:
    struct Data {
        QString title;
        Destination destination;
        QString symbol;
        QString foldedTitle;
        QStringList aliases;
        QStringList subjects;
        QStringList needs;
        PinyinIndex pinyin;
    };
    std::shared_ptr<const Data> d;
};

// The case's ordinal, then the text.
template <>
struct std::hash<SystemFeature::Destination> {
    std::size_t operator()(const SystemFeature::Destination& destination) const noexcept;
};
std::size_t qHash(const SystemFeature::Destination& destination, std::size_t seed = 0) noexcept;
