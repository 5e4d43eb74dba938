#pragma once

#include <QString>

#include <optional>

class QLineEdit;
class QWidget;

// A line edit's text as a search query, safe with input methods: the text that an input method is
// still composing (the preedit, say pinyin before it becomes characters) is not part of the query
// and is not overwritten unless the owner really changed the query.

// The text without a composition in progress: none while the field shows a preedit.
std::optional<QString> committedSearchQuery(QLineEdit& field);

// Writes `query` into the field. Forced (the owner changed the query): a composition in progress
// is discarded, and the text, when it differs, becomes the query with the caret at its end.
// Not forced: nothing while a composition is in progress; otherwise the text becomes the query
// when it differs, the caret kept where it was.
void applySearchQuery(QLineEdit& field, const QString& query, bool force);

// Starts following the field's preedit; call when the field is made, before it can receive input
// (the functions above start it on first use).
void trackComposition(QLineEdit& field);

// Whether the field shows a preedit, as tracked from the input-method events it received.
bool hasMarkedText(QLineEdit& field);
// The preedit the field shows (empty when none), as tracked from the input-method events it received.
QString markedText(QLineEdit& field);

// Whether an input method is composing in a text input: a line edit's tracked preedit, or the
// preedit in the caret's paragraph of a text edit. False for other widgets and for none.
bool isComposing(QWidget* widget);
