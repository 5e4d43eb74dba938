#pragma once

#include "Base/JsonFwd.h"

#include <QString>

#include <optional>

class UserDefaults;

// Reading and writing the file search's small lists, each a data value in the user defaults that
// holds the UTF-8 bytes of one JSON document. A damaged list loses only what is damaged: a
// document that cannot be read at all is copied under its key followed by ".unreadable" before
// the next save replaces it, and the callers skip single bad elements, saying how many.
namespace PlacesStore {

enum class Shape { object, array };

// The document under `key`; absent when there is no store, no value, or a value that is not a
// JSON document of that shape (which is then kept under "<key>.unreadable", with a log line).
std::optional<Json> load(UserDefaults* defaults, const QString& key, Shape shape);
// The key under which an unreadable value is kept.
QString unreadableKey(const QString& key);
// One log line: `count` elements of the list under `key` could not be read and were skipped.
void reportSkipped(const QString& key, int count);
// Writes the document as UTF-8 bytes under `key`; without a store, or when the document cannot be
// encoded, nothing changes.
void save(UserDefaults* defaults, const QString& key, const Json& document);

}  // namespace PlacesStore
