#include "Platform/Linux/DesktopExec.h"

#include <QRegularExpression>

namespace {

// One word of the command line: its text, and whether it was quoted (field codes are then text).
struct ExecWord {
    QString text;
    bool quoted = false;
};

std::optional<QList<ExecWord>> splitExec(const QString& exec, QString* why)
{
    auto fail = [why](const char* reason) -> std::optional<QList<ExecWord>> {
        if (why) *why = QString::fromUtf8(reason);
        return std::nullopt;
    };
    QList<ExecWord> words;
    qsizetype i = 0;
    const qsizetype n = exec.size();
    while (i < n) {
        if (exec[i] == QLatin1Char(' ') || exec[i] == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        ExecWord word;
        if (exec[i] == QLatin1Char('"')) {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = exec[i];
                if (c == QLatin1Char('"')) {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == QLatin1Char('\\')) {
                    if (i + 1 >= n) return fail("引号内的反斜杠后没有字符");
                    const QChar next = exec[i + 1];
                    if (next != QLatin1Char('"') && next != QLatin1Char('`') && next != QLatin1Char('$')
                        && next != QLatin1Char('\\'))
                        return fail("引号内有不允许的转义");
                    word.text += next;
                    i += 2;
                    continue;
                }
                word.text += c;
                ++i;
            }
            if (!closed) return fail("引号没有闭合");
            if (i < n && exec[i] != QLatin1Char(' ') && exec[i] != QLatin1Char('\t')) return fail("引号后紧跟其他字符");
        } else {
            while (i < n && exec[i] != QLatin1Char(' ') && exec[i] != QLatin1Char('\t')) {
                const QChar c = exec[i];
                if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\') || c == QLatin1Char('`'))
                    return fail("引号或转义字符不在引号内");
                word.text += c;
                ++i;
            }
        }
        words << word;
    }
    return words;
}

QString localPath(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : QString(); }

}  // namespace

std::optional<DesktopExec::Command> DesktopExec::expand(const QString& exec, const Fields& fields, QString* why)
{
    const auto words = splitExec(exec, why);
    if (!words) return std::nullopt;
    auto fail = [why](const char* reason) -> std::optional<Command> {
        if (why) *why = QString::fromUtf8(reason);
        return std::nullopt;
    };
    bool allLocal = true;
    for (const QUrl& url : fields.urls) allLocal = allLocal && url.isLocalFile();

    QStringList out;
    for (const ExecWord& word : *words) {
        if (word.quoted) {
            out << word.text;
            continue;
        }
        const QString& w = word.text;
        // Codes that stand for a list, or for nothing, make up the whole word.
        if (w == QLatin1String("%F") && !allLocal) return fail("文件参数只接受本地文件");
        if (w == QLatin1String("%F") || w == QLatin1String("%U")) {
            for (const QUrl& url : fields.urls)
                out << (w == QLatin1String("%F") ? localPath(url) : url.toString(QUrl::FullyEncoded));
            continue;
        }
        if (w == QLatin1String("%i")) {
            if (!fields.icon.isEmpty()) out << QStringLiteral("--icon") << fields.icon;
            continue;
        }
        QString text;
        bool dropped = false;
        for (qsizetype i = 0; i < w.size(); ++i) {
            if (w[i] != QLatin1Char('%')) {
                text += w[i];
                continue;
            }
            if (i + 1 >= w.size()) return fail("命令行以单独的 % 结尾");
            const char code = w[++i].toLatin1();
            switch (code) {
            case '%': text += QLatin1Char('%'); break;
            case 'f':
                if (fields.urls.isEmpty())
                    dropped = true;
                else if (!fields.urls.first().isLocalFile())
                    return fail("文件参数只接受本地文件");
                else
                    text += localPath(fields.urls.first());
                break;
            case 'u':
                if (!fields.urls.isEmpty())
                    text += fields.urls.first().toString(QUrl::FullyEncoded);
                else
                    dropped = true;
                break;
            case 'c': text += fields.name; break;
            case 'k': text += fields.entryPath; break;
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm': dropped = true; break;
            case 'F':
            case 'U':
            case 'i': return fail("列表参数不能嵌在词中");
            default: return fail("未知的域代码");
            }
        }
        // A word that was only a code without a value goes away, as the code does.
        if (dropped && text.isEmpty()) continue;
        out << text;
    }
    if (out.isEmpty() || out.first().isEmpty()) return fail("没有程序");
    Command command;
    command.program = out.takeFirst();
    command.arguments = out;
    return command;
}

namespace DesktopExec {

namespace {

// `env [option]… [NAME=VALUE]… program [argument]…`; none when no program follows. -S splits its
// string into words as env does at blanks (its escapes are not undone).
std::optional<Command> behindEnv(const QStringList& words)
{
    QStringList rest = words;
    qsizetype i = 0;
    while (i < rest.size()) {
        const QString& word = rest[i];
        if (word == QLatin1String("--")) {
            ++i;
            break;
        }
        if (word == QLatin1String("-u") || word == QLatin1String("--unset") || word == QLatin1String("-C")
            || word == QLatin1String("--chdir")) {
            i += 2;
            continue;
        }
        if (word == QLatin1String("-S") || word == QLatin1String("--split-string") || word.startsWith(QLatin1String("-S"))
            || word.startsWith(QLatin1String("--split-string="))) {
            QString split;
            qsizetype next = i + 1;
            if (word == QLatin1String("-S") || word == QLatin1String("--split-string")) {
                if (next >= rest.size()) return std::nullopt;
                split = rest[next++];
            } else {
                split = word.startsWith(QLatin1String("-S")) ? word.mid(2) : word.section(QLatin1Char('='), 1);
            }
            rest = rest.mid(0, i) + split.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts)
                   + rest.mid(next);
            continue;
        }
        if (word.startsWith(QLatin1Char('-')) && word.size() > 1) {
            ++i;
            continue;
        }
        if (word.contains(QLatin1Char('='))) {
            ++i;
            continue;
        }
        break;
    }
    if (i >= rest.size()) return std::nullopt;
    return Command{rest[i], rest.mid(i + 1)};
}

// `flatpak run [option]… application [argument]…` (options before "run" too); none when it runs no
// application.
std::optional<Command> behindFlatpak(const QStringList& words, const QString& flatpakApp)
{
    // The options of `flatpak run` that may take their value as the next word.
    static const QStringList withValue{
        QStringLiteral("--arch"),
        QStringLiteral("--branch"),
        QStringLiteral("--command"),
        QStringLiteral("--cwd"),
        QStringLiteral("--runtime"),
        QStringLiteral("--runtime-version"),
        QStringLiteral("--commit"),
        QStringLiteral("--runtime-commit"),
        QStringLiteral("--env"),
        QStringLiteral("--app-path"),
        QStringLiteral("--usr-path"),
        QStringLiteral("--parent-pid"),
        QStringLiteral("--instance-id-fd"),
    };
    const qsizetype run = words.indexOf(QStringLiteral("run"));
    if (run < 0) return std::nullopt;
    QString command;
    for (qsizetype i = run + 1; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word.startsWith(QLatin1String("--"))) {
            const QString name = word.section(QLatin1Char('='), 0, 0);
            const bool inline_ = word.contains(QLatin1Char('='));
            const QString value = inline_ ? word.section(QLatin1Char('='), 1) : words.value(i + 1);
            if (name == QLatin1String("--command")) command = value;
            if (!inline_ && withValue.contains(name)) ++i;
            continue;
        }
        if (word.startsWith(QLatin1Char('-'))) continue;
        // The application: its ID, as the entry's X-Flatpak key names it where it has one.
        if (!flatpakApp.isEmpty() && word != flatpakApp) return std::nullopt;
        if (command.isEmpty()) command = word.section(QLatin1Char('.'), -1).toLower();
        if (command.isEmpty()) return std::nullopt;
        QStringList arguments = words.mid(i + 1);
        // The markers of the documents flatpak hands over through its portal.
        arguments.removeAll(QStringLiteral("@@"));
        arguments.removeAll(QStringLiteral("@@u"));
        return Command{command, arguments};
    }
    return std::nullopt;
}

}  // namespace

Command launched(const Command& command, const QString& flatpakApp)
{
    Command current = command;
    // A launcher may start another ("env X=1 flatpak run …"); a few levels at most.
    for (int depth = 0; depth < 4; ++depth) {
        const QString name = current.program.section(QLatin1Char('/'), -1);
        std::optional<Command> behind;
        if (name == QLatin1String("env"))
            behind = behindEnv(current.arguments);
        else if (name == QLatin1String("flatpak"))
            behind = behindFlatpak(current.arguments, flatpakApp);
        if (!behind) return current;
        current = std::move(*behind);
    }
    return current;
}

}  // namespace DesktopExec
