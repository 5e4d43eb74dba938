#pragma once

#include "Shared/PinyinIndex.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the user typed, read as a question about a setting: the folded text, and the same with its
// conversational phrasing ("请问…怎么办", "how do I …", "…设置") stripped to two depths.
struct SystemFeatureQuery {
    QString folded;  // the whole text, folded; never empty
    QString core;  // `folded` without its question endings and request phrasing; may be empty
    QString topic;  // `core` without the verbs of changing a setting as well; may be empty

    // The query for `text`; none when it is empty after trimming, longer than 140 characters,
    // folds to nothing, or looks like a path, a file name or a pattern ("/", "\", ".", ":", "*"
    // anywhere but one closing full stop).
    static std::optional<SystemFeatureQuery> make(const QString& text);

    // The matching form of a text: case, diacritics and width folded, lower-cased, and only the
    // characters that are letters or numbers kept (Chinese characters are letters). Always in
    // composed form.
    static QString fold(const QString& text);

    // How well a feature with these prepared texts answers the query; 0 for not at all. `broad`
    // admits the weak kinds of match (the title containing the text, an alias beginning with it,
    // pinyin).
    int score(const QString& title, const QStringList& aliases, const QStringList& subjects, const QStringList& needs,
              const PinyinIndex& pinyin, bool broad) const;

    // The three texts equal.
    bool operator==(const SystemFeatureQuery& other) const;

private:
    // The pinyin form of `folded`, prepared on first use by score().
    mutable std::shared_ptr<const PinyinIndex::Query> m_pinyinQuery;
};
