#include "Platform/Sim/SimTextModel.h"

#include "Platform/Pasteboard.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The US layout's keys: key code, the character, and the character with Shift.
struct LayoutKey {
    std::uint16_t keyCode;
    char plain;
    char shifted;
};
constexpr LayoutKey usLayout[] = {
    {0, 'a', 'A'},
    {1, 's', 'S'},
    {2, 'd', 'D'},
    {3, 'f', 'F'},
    {4, 'h', 'H'},
    {5, 'g', 'G'},
    {6, 'z', 'Z'},
    {7, 'x', 'X'},
    {8, 'c', 'C'},
    {9, 'v', 'V'},
    {11, 'b', 'B'},
    {12, 'q', 'Q'},
    {13, 'w', 'W'},
    {14, 'e', 'E'},
    {15, 'r', 'R'},
    {16, 'y', 'Y'},
    {17, 't', 'T'},
    {18, '1', '!'},
    {19, '2', '@'},
    {20, '3', '#'},
    {21, '4', '$'},
    {22, '6', '^'},
    {23, '5', '%'},
    {24, '=', '+'},
    {25, '9', '('},
    {26, '7', '&'},
    {27, '-', '_'},
    {28, '8', '*'},
    {29, '0', ')'},
    {30, ']', '}'},
    {31, 'o', 'O'},
    {32, 'u', 'U'},
    {33, '[', '{'},
    {34, 'i', 'I'},
    {35, 'p', 'P'},
    {37, 'l', 'L'},
    {38, 'j', 'J'},
    {39, '\'', '"'},
    {40, 'k', 'K'},
    {41, ';', ':'},
    {42, '\\', '|'},
    {43, ',', '<'},
    {44, '/', '?'},
    {45, 'n', 'N'},
    {46, 'm', 'M'},
    {47, '.', '>'},
    {49, ' ', ' '},
    {50, '`', '~'},
    // The keypad.
    {65, '.', '.'},
    {67, '*', '*'},
    {69, '+', '+'},
    {75, '/', '/'},
    {78, '-', '-'},
    {81, '=', '='},
    {82, '0', '0'},
    {83, '1', '1'},
    {84, '2', '2'},
    {85, '3', '3'},
    {86, '4', '4'},
    {87, '5', '5'},
    {88, '6', '6'},
    {89, '7', '7'},
    {91, '8', '8'},
    {92, '9', '9'},
};

namespace Key {
constexpr std::uint16_t returnKey = 36, tab = 48, deleteKey = 51, enter = 76, forwardDelete = 117;
constexpr std::uint16_t left = 123, right = 124, down = 125, up = 126;
constexpr std::uint16_t a = 0, c = 8, v = 9, x = 7, z = 6;
}  // namespace Key

bool isWordCharacter(QChar c) { return c.isLetterOrNumber(); }

}  // namespace

std::optional<QChar> SimTextModel::character(std::uint16_t keyCode, EventFlags flags)
{
    for (const auto& k : usLayout) {
        if (k.keyCode != keyCode) continue;
        const bool shift = flags & EventFlag::shift;
        QChar c = QLatin1Char(shift ? k.shifted : k.plain);
        if ((flags & EventFlag::capsLock) && c.isLetter()) c = c.toUpper();
        return c;
    }
    return std::nullopt;
}

TextRange SimTextModel::selection() const { return {long(start()), long(end() - start())}; }

void SimTextModel::sync(const QString& value, TextRange selection)
{
    const int size = int(value.size());
    const int from = int(std::clamp<long>(selection.location, 0, size));
    const int to = int(std::clamp<long>(selection.location + selection.length, from, size));
    const bool same = value == m_value && from == start() && to == end();
    if (value != m_value) m_undo.clear();  // changed by someone else: our undo steps no longer apply
    m_value = value;
    if (!same) {
        m_anchor = from;
        m_head = to;
    }
}

bool SimTextModel::move(int to, bool extend)
{
    const int anchor = m_anchor, head = m_head;
    m_head = std::clamp(to, 0, int(m_value.size()));
    if (!extend) m_anchor = m_head;
    return anchor != m_anchor || head != m_head;
}

void SimTextModel::replace(int from, int to, const QString& text)
{
    m_undo.push_back({m_value, m_anchor, m_head});
    m_value.replace(from, to - from, text);
    m_anchor = m_head = from + int(text.size());
}

bool SimTextModel::eraseSelectionOr(int from, int to)
{
    if (start() != end()) {
        replace(start(), end(), {});
        return true;
    }
    if (from >= to) return false;
    replace(from, to, {});
    return true;
}

int SimTextModel::previousCharacter(int at) const
{
    if (at <= 0) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_value);
    finder.setPosition(at);
    const qsizetype p = finder.toPreviousBoundary();
    return p < 0 ? 0 : int(p);
}

int SimTextModel::nextCharacter(int at) const
{
    if (at >= m_value.size()) return int(m_value.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_value);
    finder.setPosition(at);
    const qsizetype p = finder.toNextBoundary();
    return p < 0 ? int(m_value.size()) : int(p);
}

int SimTextModel::previousWord(int at) const
{
    while (at > 0 && !isWordCharacter(m_value[at - 1])) --at;
    while (at > 0 && isWordCharacter(m_value[at - 1])) --at;
    return at;
}

int SimTextModel::nextWord(int at) const
{
    const int size = int(m_value.size());
    while (at < size && !isWordCharacter(m_value[at])) ++at;
    while (at < size && isWordCharacter(m_value[at])) ++at;
    return at;
}

int SimTextModel::lineStart(int at) const
{
    if (!m_multiLine) return 0;
    const qsizetype newline = at > 0 ? m_value.lastIndexOf(QLatin1Char('\n'), at - 1) : -1;
    return int(newline + 1);
}

int SimTextModel::lineEnd(int at) const
{
    if (!m_multiLine) return int(m_value.size());
    const qsizetype newline = m_value.indexOf(QLatin1Char('\n'), at);
    return newline < 0 ? int(m_value.size()) : int(newline);
}

int SimTextModel::verticalMove(int at, bool up) const
{
    const int begin = lineStart(at);
    const int column = at - begin;
    if (up) {
        if (begin == 0) return 0;
        const int previous = lineStart(begin - 1);
        return std::min(previous + column, begin - 1);
    }
    const int finish = lineEnd(at);
    if (finish >= m_value.size()) return int(m_value.size());
    const int next = finish + 1;
    return std::min(next + column, lineEnd(next));
}

bool SimTextModel::key(std::uint16_t keyCode, EventFlags flags, Pasteboard& pasteboard)
{
    const bool shift = flags & EventFlag::shift;
    const bool command = flags & EventFlag::command;
    const bool option = flags & EventFlag::option;
    const bool control = flags & EventFlag::control;
    const bool collapsed = start() == end();

    // Moves: without Shift a selection first collapses towards the move.
    auto from = [&](bool backward) { return shift || collapsed ? m_head : (backward ? start() : end()); };
    switch (keyCode) {
    case Key::left:
        if (control) return false;
        if (command) return move(lineStart(from(true)), shift);
        if (option) return move(previousWord(from(true)), shift);
        return move(shift || collapsed ? previousCharacter(m_head) : start(), shift);
    case Key::right:
        if (control) return false;
        if (command) return move(lineEnd(from(false)), shift);
        if (option) return move(nextWord(from(false)), shift);
        return move(shift || collapsed ? nextCharacter(m_head) : end(), shift);
    case Key::up:
        if (control || option) return false;
        return move(command ? 0 : verticalMove(from(true), true), shift);
    case Key::down:
        if (control || option) return false;
        return move(command ? int(m_value.size()) : verticalMove(from(false), false), shift);
    case Key::deleteKey:
        if (control) return false;
        if (command) return eraseSelectionOr(lineStart(m_head), m_head);
        if (option) return eraseSelectionOr(previousWord(m_head), m_head);
        return eraseSelectionOr(previousCharacter(m_head), m_head);
    case Key::forwardDelete:
        if (control || command) return false;
        if (option) return eraseSelectionOr(m_head, nextWord(m_head));
        return eraseSelectionOr(m_head, nextCharacter(m_head));
    case Key::returnKey:
    case Key::enter:
    case Key::tab:
        if (!m_multiLine || command || option || control) return false;
        replace(start(), end(), keyCode == Key::tab ? QStringLiteral("\t") : QStringLiteral("\n"));
        return true;
    default: break;
    }

    if (command) {
        if (option || control) return false;
        switch (keyCode) {
        case Key::a:
            if (shift) return false;
            m_anchor = 0;
            m_head = int(m_value.size());
            return true;
        case Key::c:
        case Key::x: {
            if (shift || collapsed) return false;
            PasteboardItem item;
            item.setString(m_value.mid(start(), end() - start()));
            if (!pasteboard.write({item})) return false;
            if (keyCode == Key::c) return false;
            replace(start(), end(), {});
            return true;
        }
        case Key::v: {
            if (shift) return false;
            QString text = pasteboard.string().value_or(QString());
            if (text.isEmpty()) return false;
            if (!m_multiLine) text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            replace(start(), end(), text);
            return true;
        }
        case Key::z:
            if (shift || m_undo.empty()) return false;
            m_value = m_undo.back().value;
            m_anchor = m_undo.back().anchor;
            m_head = m_undo.back().head;
            m_undo.pop_back();
            return true;
        default: return false;
        }
    }
    if (option || control) return false;
    const auto c = character(keyCode, flags);
    if (!c) return false;
    replace(start(), end(), QString(*c));
    return true;
}
