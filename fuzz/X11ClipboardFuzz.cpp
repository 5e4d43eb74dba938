// Another program's X11 clipboard as the clipboard history takes it in: the targets its owner
// offers and the bytes it gives for each (text in any encoding, URL lists, a browser's links,
// HTML, images), read through the same view as a live read and captured as a copy would be. Any
// owner gives a capture or none without a crash, each type listed once, and image captures with
// their size.
//
// Input: records cut at each pair of 0x1e bytes. The first lists the targets, one a line; each
// next one is what the owner gives for the next target: "!" refuses it, "#" says it is too large,
// "~" never answers (and every later request fails), anything else is the data.
#include "ClipboardStore/ClipboardWatcher.h"
#include "Platform/Linux/X11ClipboardReader.h"
#include "Platform/Pasteboard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <map>

namespace {

class ScriptedOwner final : public X11ClipboardReader::Source {
public:
    explicit ScriptedOwner(const QByteArray& script)
    {
        qsizetype start = 0;
        QList<QByteArray> records;
        for (;;) {
            const qsizetype cut = script.indexOf("\x1e\x1e", start);
            records.append(script.mid(start, cut < 0 ? -1 : cut - start));
            if (cut < 0) break;
            start = cut + 2;
        }
        for (const QByteArray& line : records.value(0).split('\n')) m_targets.append(QString::fromUtf8(line));
        for (qsizetype i = 0; i < m_targets.size(); ++i)
            if (i + 1 < records.size() && !m_answers.count(m_targets[i])) m_answers[m_targets[i]] = records[i + 1];
    }

    bool hasOwner() const override { return !m_targets.isEmpty(); }
    std::optional<QStringList> targets() override
    {
        if (m_timedOut) return std::nullopt;
        QStringList out;
        for (const QString& target : m_targets)
            if (!target.isEmpty() && !out.contains(target)) out.append(target);
        return out;
    }
    std::optional<X11ClipboardReader::Data> convert(const QString& target, qsizetype maxBytes) override
    {
        if (m_timedOut) return std::nullopt;
        const auto found = m_answers.find(target);
        if (found == m_answers.end() || found->second == "!") return std::nullopt;
        if (found->second == "~") {
            m_timedOut = true;
            return std::nullopt;
        }
        if (found->second == "#" || found->second.size() > maxBytes) return X11ClipboardReader::Data{{}, {}, true};
        return X11ClipboardReader::Data{found->second, target, false};
    }
    bool timedOut() const override { return m_timedOut; }

private:
    QStringList m_targets;
    std::map<QString, QByteArray> m_answers;
    bool m_timedOut = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray script(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto contents = x11ClipboardContents(std::make_unique<ScriptedOwner>(script));

    const QStringList types = contents->types();
    for (qsizetype i = 0; i < types.size(); ++i)
        if (types[i].isEmpty() || types.indexOf(types[i]) != i) std::abort();
    for (const QUrl& url : contents->fileURLs())
        if (!url.isLocalFile()) std::abort();
    for (const PasteboardItem& item : contents->items()) (void)item.types();
    for (const QString& type : types) (void)contents->boundedData(type, 64);

    const auto capture = ClipboardWatcher::capture(*contents, true, QStringLiteral("org.example.owner"));
    if (capture && (capture->png || capture->tiff || capture->gif)
        && (!capture->imageSize || capture->imageSize->width <= 0 || capture->imageSize->height <= 0))
        std::abort();
    return 0;
}
