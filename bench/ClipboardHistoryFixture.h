#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Generated clipboard histories for the benchmarks: `count` distinct texts of about 90 to 600 UTF-8
// bytes (mean near 345), every third one with Chinese words, each made distinct by its number
// ("#0042 …"), all pinned (the only way the store keeps more than its item limit), from two
// source applications, one a minute. Their words come from a seed chosen once a run and printed
// (TOVRANE_CLIPBOARD_HISTORY_SEED replays it): 20 Chinese and 16 Latin words, each as likely.
namespace ClipboardHistoryFixture {

// The words of this run's histories.
QStringList chineseWords();
QStringList latinWords();
// A word of them to type into a search: the first Latin word of five letters or more, else the
// longest.
QString typedWord();
// A pinyin query that finds items: the initials of the first Chinese word whose characters all
// have readings of letters (that word itself when none has).
QString pinyinInitials();

// The texts of such a history, oldest first.
QStringList texts(int count);

// Writes such a history as "history.json" into `folder` (made if missing) and returns the UTF-8
// bytes of all its texts. Needs a Qt application object.
std::int64_t write(const QString& folder, int count);

// Writes a history of `count` pinned texts of `bytes` UTF-8 bytes each (random letters, digits and
// six Chinese words, all from `seed`) as "history.json" into `folder`; returns the file's size.
std::int64_t writeLarge(const QString& folder, int count, qsizetype bytes, unsigned seed);

}  // namespace ClipboardHistoryFixture
