#pragma once

#include "Platform/EventFlags.h"
#include "Platform/TextRange.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class Pasteboard;

// The editing behaviour of a Mac text field, as the simulated applications' fields have it: typing
// (a US keyboard layout; Shift and Caps Lock for upper case, Shift for symbols), Delete and Forward
// Delete, ⌥Delete (word), ⌘Delete (to the line start), arrows, ⌥←/→ by word, ⌘←/→ to the line
// start or end, ⌘↑/↓ to the document start or end, Shift extending any move, ⌘A, ⌘C/⌘X/⌘V on a
// pasteboard (plain text; a paste replaces the selection) and ⌘Z undoing the last edit. Keys it has
// no entry for do nothing. A single-line field inserts no line breaks (Return and Tab do nothing; a
// pasted line break becomes a space). Positions are UTF-16 offsets, as accessibility gives them.
class SimTextModel {
public:
    explicit SimTextModel(bool multiLine) : m_multiLine(multiLine) { }

    QString value() const { return m_value; }
    TextRange selection() const;
    // Takes the field's value and selection as they are now (someone else may have changed them);
    // the end the selection grows from is kept when the selection is the one this model left.
    void sync(const QString& value, TextRange selection);

    // A key pressed (key down, autorepeat included). True when the value or the selection changed.
    bool key(std::uint16_t keyCode, EventFlags flags, Pasteboard& pasteboard);

    // The character a key gives on the US layout with these modifiers; absent for keys that type none.
    static std::optional<QChar> character(std::uint16_t keyCode, EventFlags flags);

private:
    struct Snapshot {
        QString value;
        int anchor = 0;
        int head = 0;
    };
    int start() const { return std::min(m_anchor, m_head); }
    int end() const { return std::max(m_anchor, m_head); }
    bool move(int to, bool extend);
    void replace(int from, int to, const QString& text);
    bool eraseSelectionOr(int from, int to);
    int previousCharacter(int at) const;
    int nextCharacter(int at) const;
    int previousWord(int at) const;
    int nextWord(int at) const;
    int lineStart(int at) const;
    int lineEnd(int at) const;
    int verticalMove(int at, bool up) const;

    bool m_multiLine;
    QString m_value;
    int m_anchor = 0;
    int m_head = 0;
    std::vector<Snapshot> m_undo;
};
