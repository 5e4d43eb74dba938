#include "Platform/DesktopKeys.h"

#include "Platform/HostServices.h"
#include "Platform/QtKeyMap.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <typeindex>

namespace {

struct ModifierSymbol {
    QChar symbol;
    EventFlags flag;
    const char* macWord;  // the word printed on a Mac keyboard's key
};

// In the order a Mac names them.
const ModifierSymbol modifierSymbols[] = {
    {QChar(0x2303), EventFlag::control, "Control"},
    {QChar(0x2325), EventFlag::option, "Option"},
    {QChar(0x21E7), EventFlag::shift, "Shift"},
    {QChar(0x2318), EventFlag::command, "Command"},
};

const ModifierSymbol* symbolOf(QChar c)
{
    for (const ModifierSymbol& s : modifierSymbols)
        if (s.symbol == c) return &s;
    return nullptr;
}

bool isArrow(QChar c) { return c.unicode() >= 0x2190 && c.unicode() <= 0x2193; }

bool isAsciiAlnum(QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); }

// The name of the key that follows a run of modifier symbols at `i`: a word of ASCII letters and
// digits ("Z", "F3", "Enter"), one arrow, or one ASCII punctuation key (",", "["); empty when the
// modifiers stand alone.
QString keyAt(const QString& text, qsizetype& i)
{
    const qsizetype start = i;
    while (i < text.size() && isAsciiAlnum(text[i])) ++i;
    if (i > start) return text.mid(start, i - start);
    if (i < text.size()) {
        const QChar c = text[i];
        const bool punctuation = c.unicode() > 0x20 && c.unicode() < 0x7F && c != QLatin1Char('+') && c != QLatin1Char('/');
        if (punctuation || isArrow(c)) {
            ++i;
            return QString(c);
        }
    }
    return {};
}

}  // namespace

const DesktopKeys& DesktopKeys::current() { return *HostServices::current().service<DesktopKeys>(); }

void registerDesktopKeys(HostServices& services, DesktopKeys::Style style)
{
    const auto keys = std::static_pointer_cast<DesktopKeys>(
        services.get(std::type_index(typeid(DesktopKeys)),
                     [style]() -> std::shared_ptr<void> { return std::make_shared<DesktopKeys>(style); }));
    if (keys->style() != style) qFatal("The names of keys were asked for before the host said which they are");
}

QString DesktopKeys::shortcut(EventFlags flags, const QString& key) const
{
    if (m_style == Style::mac) {
        QString text;
        for (const ModifierSymbol& s : modifierSymbols)
            if (flags & s.flag) text += s.symbol;
        return text + key;
    }
    QStringList parts;
    if (flags & EventFlag::command) parts << QStringLiteral("Ctrl");
    if (flags & EventFlag::control) parts << QStringLiteral("Super");
    if (flags & EventFlag::option) parts << QStringLiteral("Alt");
    if (flags & EventFlag::shift) parts << QStringLiteral("Shift");
    if (!key.isEmpty()) parts << key;
    return parts.join(QLatin1Char('+'));
}

QString DesktopKeys::winKey() const { return m_style == Style::mac ? QStringLiteral("Win") : QStringLiteral("Super"); }

QString DesktopKeys::backspaceKey() const { return m_style == Style::mac ? QStringLiteral("⌫") : QStringLiteral("Backspace"); }

QString DesktopKeys::text(const QString& macText) const
{
    if (m_style == Style::mac) return macText;
    QString out;
    out.reserve(macText.size() + 16);
    qsizetype i = 0;
    while (i < macText.size()) {
        const ModifierSymbol* first = symbolOf(macText[i]);
        if (!first) {
            out += macText[i++];
            continue;
        }
        EventFlags flags = 0;
        int count = 0;
        while (i < macText.size()) {
            const ModifierSymbol* s = symbolOf(macText[i]);
            if (!s) break;
            flags |= s->flag;
            ++count;
            ++i;
        }
        // "⌥ Option": the symbol and the word on the Mac's key name one key.
        if (count == 1) {
            const QString word = QLatin1Char(' ') + QLatin1String(first->macWord);
            if (macText.mid(i, word.size()) == word
                && (i + word.size() >= macText.size() || !isAsciiAlnum(macText[i + word.size()])))
                i += word.size();
        }
        // "⌥ Option+V": the key after a plus sign.
        QString key;
        if (i + 1 < macText.size() && macText[i] == QLatin1Char('+')) {
            qsizetype after = i + 1;
            key = keyAt(macText, after);
            if (!key.isEmpty()) i = after;
        } else {
            key = keyAt(macText, i);
        }
        out += shortcut(flags, key);
    }
    static const QRegularExpression winKeyName(QStringLiteral("(?<![A-Za-z])Win(?=\\s*\\+)"));
    out.replace(winKeyName, winKey());
    // Alternatives that name the same keys here are named once.
    static const QRegularExpression same(QStringLiteral("(?<!\\S)(\\S+) / \\1(?!\\S)"));
    out.replace(same, QStringLiteral("\\1"));
    return out;
}

QString DesktopKeys::controlKeyText(const QString& macText) const
{
    if (m_style == Style::mac) return macText;
    static const QRegularExpression ctrl(QStringLiteral("(?<![A-Za-z])Ctrl(?![A-Za-z])"));
    return QString(macText).replace(ctrl, shortcut(EventFlag::control, QString()));
}

namespace {

// Control and Command traded.
EventFlags controlAndCommandSwapped(EventFlags flags)
{
    EventFlags swapped = flags & ~(EventFlag::control | EventFlag::command);
    if (flags & EventFlag::command) swapped |= EventFlag::control;
    if (flags & EventFlag::control) swapped |= EventFlag::command;
    return swapped;
}

}  // namespace

std::optional<QtKeyMap::MacKey> DesktopKeys::sessionKey(const QKeyEvent& event) const
{
    auto key = QtKeyMap::fromQt(event);
    if (!key || m_style == Style::mac) return key;
    // A PC keyboard as the session reads it: Ctrl is Control, Super is Command.
    key->flags = controlAndCommandSwapped(key->flags);
    if (event.nativeScanCode() != 0)
        if (const auto code = QtKeyMap::readX11KeyCode(event.nativeScanCode())) key->keyCode = *code;
    return key;
}

EventFlags DesktopKeys::postedFlags(EventFlags sessionFlags) const
{
    return m_style == Style::mac ? sessionFlags : controlAndCommandSwapped(sessionFlags);
}
