// The shipped English translations and the interface texts of the sources agree: every text the
// code passes to L() as a literal has an English entry, and no entry is left for a text that the
// code no longer uses. A text given with a meaning (LFor()) is an entry of its own, under that
// meaning as the entry's comment.

#include "support/TestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The C++ escapes that interface texts use; anything else is kept as written.
QString unescape(QStringView body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const QChar next = body[++i];
        switch (next.unicode()) {
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        default: out += next; break;  // \" \\ \'
        }
    }
    return out;
}

// A text given with a meaning, as the keys below name it: the meaning, U+0004, the text.
QString withMeaning(const QString& meaning, const QString& text) { return meaning + QChar(4) + text; }

// The literal texts given to L() in `code`: the first argument when it is one string literal or
// several adjacent ones (of LFor(), the second, with the first as its meaning). Comments are
// skipped; a call whose first argument is not a literal is not a text of its own.
QStringList literalKeys(const QString& code)
{
    // Blank out comments and replace each string literal by @<index>@, so that the call pattern
    // below meets neither a commented-out call nor a parenthesis inside a text.
    QString shape;
    QStringList literals;
    for (qsizetype i = 0; i < code.size();) {
        const QChar c = code[i];
        if (code.mid(i, 2) == u"//") {
            while (i < code.size() && code[i] != u'\n') ++i;
        } else if (code.mid(i, 2) == u"/*") {
            const qsizetype end = code.indexOf(u"*/", i + 2);
            i = end < 0 ? code.size() : end + 2;
            shape += u' ';
        } else if (c == u'"' && i > 0 && code[i - 1] == u'R') {
            // A raw literal R"delim(...)delim": never an interface text here, skipped whole.
            const qsizetype open = code.indexOf(u'(', i);
            const QString close = u')' + code.mid(i + 1, open - i - 1) + u'"';
            const qsizetype end = open < 0 ? -1 : code.indexOf(close, open);
            i = end < 0 ? code.size() : end + close.size();
            shape += u' ';
        } else if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < code.size() && code[j] != c && code[j] != u'\n') j += code[j] == u'\\' ? 2 : 1;
            if (c == u'"') {
                shape += u'@' + QString::number(literals.size()) + u'@';
                literals << unescape(QStringView(code).mid(i + 1, j - i - 1));
            }
            i = j + 1;
        } else {
            shape += c;
            ++i;
        }
    }
    QStringList keys;
    static const QRegularExpression call(QStringLiteral(
        R"((?<![\w:.>])L(?:Noop)?\s*\(\s*((?:@\d+@\s*)+)[,)]|(?<![\w:.>])LFor\s*\(\s*((?:@\d+@\s*)+),\s*((?:@\d+@\s*)+)[,)])"));
    static const QRegularExpression literal(QStringLiteral(R"(@(\d+)@)"));
    const auto joined = [&](const QString& parts) {
        QString text;
        for (auto part = literal.globalMatch(parts); part.hasNext();) text += literals[part.next().captured(1).toInt()];
        return text;
    };
    for (auto match = call.globalMatch(shape); match.hasNext();) {
        const auto m = match.next();
        keys << (m.capturedLength(1) > 0 ? joined(m.captured(1)) : withMeaning(joined(m.captured(2)), joined(m.captured(3))));
    }
    return keys;
}

TEST(TranslationCoverage, FindsTheLiteralTextsOfLCalls)
{
    struct Case {
        const char* code;
        QStringList keys;
    };
    const Case cases[] = {
        {R"c(return L("换行");)c", {QStringLiteral("换行")}},
        {R"c(L("共 %ld 项", n); L ( "a" "b" , x))c", {QStringLiteral("共 %ld 项"), QStringLiteral("ab")}},
        {R"c(L("引号\"里\\面\n"))c", {QStringLiteral("引号\"里\\面\n")}},
        {"// L(\"注释\")\n/* L(\"块\") */ x = L(\"真\");", {QStringLiteral("真")}},
        {R"c(f("L(\"不是\")"); L(key); URL("x"); a.L("y"); QUrl::L("z"))c", {}},
        {R"c(L("a(b)", c))c", {QStringLiteral("a(b)")}},
        {"auto r = R\"x(L(\"raw\") \")x\"; L(\"后\");", {QStringLiteral("后")}},
        {R"c({LNoop("表"), XLNoop("不")})c", {QStringLiteral("表")}},
        {R"c(LFor("any size", "不限"); L("不限"); XLFor("a", "b"))c",
         {withMeaning(QStringLiteral("any size"), QStringLiteral("不限")), QStringLiteral("不限")}},
    };
    for (const Case& c : cases) EXPECT_EQ(literalKeys(QString::fromUtf8(c.code)), c.keys) << c.code;
}

// Source text (with its comment as its meaning, withMeaning()) -> translation of every message in
// a Qt .ts file; an unfinished, obsolete or vanished entry counts as no translation.
std::map<QString, QString> readTranslations(const QString& path, QString* error)
{
    std::map<QString, QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return entries;
    }
    QXmlStreamReader xml(&file);
    QString source, comment;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"message") {
            source.clear();
            comment.clear();
        } else if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"comment") {
            comment = xml.readElementText();
        } else if (xml.name() == u"translation") {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            entries[comment.isEmpty() ? source : withMeaning(comment, source)] = type.isEmpty() ? text : QString();
        }
    }
    if (xml.hasError()) *error = path + QStringLiteral(": ") + xml.errorString();
    return entries;
}

TEST(TranslationCoverage, EveryInterfaceTextHasAnEnglishEntryAndEveryEntryATextInTheCode)
{
    const QString root = TestPaths::sourceTree();
    ASSERT_FALSE(root.isEmpty());

    std::map<QString, QString> used;  // text -> first file using it
    int files = 0;
    for (QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        for (const QString& key : literalKeys(QString::fromUtf8(file.readAll())))
            used.emplace(key, file.fileName().mid(root.size() + 1));
    }
    ASSERT_GT(files, 0) << "no sources under " << root.toStdString();
    ASSERT_FALSE(used.empty());

    QString error;
    const auto english = readTranslations(root + QStringLiteral("/resources/i18n/tovrane_en.ts"), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    for (const auto& [key, file] : used) {
        const auto entry = english.find(key);
        EXPECT_TRUE(entry != english.end() && !entry->second.isEmpty())
            << "\"" << key.toStdString() << "\" (" << file.toStdString() << ") has no English translation";
    }
    for (const auto& [key, translation] : english)
        EXPECT_TRUE(used.contains(key)) << "the translation of \"" << key.toStdString() << "\" has no text in src/";
    // A text that needs a meaning in one place needs one in every place: given without one, it
    // would take whichever English another place needs.
    for (const auto& [key, file] : used) {
        const qsizetype mark = key.indexOf(QChar(4));
        if (mark < 0) continue;
        const auto plain = used.find(key.mid(mark + 1));
        EXPECT_TRUE(plain == used.end()) << "\"" << key.mid(mark + 1).toStdString() << "\" has a meaning in "
                                         << file.toStdString() << " and none in " << plain->second.toStdString();
    }
}

}  // namespace
