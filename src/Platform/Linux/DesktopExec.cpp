#include "Platform/Linux/DesktopExec.h"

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
