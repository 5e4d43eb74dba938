#include "Platform/Linux/X11ClipboardWatch.h"
#include "Platform/Pasteboard.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// An owner that answers each target as its table says, and counts what it is asked for.
class TableOwner final : public X11ClipboardReader::Source {
public:
    enum class Answer { data, refuse, tooLarge, silent };
    struct Flavour {
        QByteArray bytes;
        Answer answer = Answer::data;
    };
    explicit TableOwner(std::vector<std::pair<QString, Flavour>> table, bool silentTargets = false)
        : m_table(std::move(table)), m_silentTargets(silentTargets)
    {
    }

    bool hasOwner() const override { return true; }
    std::optional<QStringList> targets() override
    {
        if (m_silentTargets) m_timedOut = true;
        if (m_timedOut) return std::nullopt;
        QStringList out;
        for (const auto& [target, flavour] : m_table) out.append(target);
        return out;
    }
    std::optional<X11ClipboardReader::Data> convert(const QString& target, qsizetype maxBytes) override
    {
        if (m_timedOut) return std::nullopt;
        ++asked[target];
        for (const auto& [name, flavour] : m_table) {
            if (name != target) continue;
            switch (flavour.answer) {
            case Answer::refuse: return std::nullopt;
            case Answer::silent: m_timedOut = true; return std::nullopt;
            case Answer::tooLarge: return X11ClipboardReader::Data{{}, {}, true};
            case Answer::data:
                if (flavour.bytes.size() > maxBytes) return X11ClipboardReader::Data{{}, {}, true};
                return X11ClipboardReader::Data{flavour.bytes, target, false};
            }
        }
        return std::nullopt;
    }
    bool timedOut() const override { return m_timedOut; }

    std::map<QString, int> asked;

private:
    std::vector<std::pair<QString, TableOwner::Flavour>> m_table;
    bool m_silentTargets = false;
    bool m_timedOut = false;
};

// What the clipboard history reads of a copy, through the pasteboard view it reads with.
struct Seen {
    QStringList types;
    std::optional<QByteArray> text;
    bool textTooLarge = false;
    std::optional<QByteArray> html;
    std::optional<QByteArray> png;
    std::vector<QUrl> files;
    bool timedOut = false;
    bool operator==(const Seen&) const = default;
};
Seen seen(std::shared_ptr<X11ClipboardReader::Source> source)
{
    const auto contents = x11ClipboardContents(std::move(source));
    Seen s;
    s.types = contents->types();
    const auto text = contents->boundedData(PasteboardType::string, 2 * 1024 * 1024);
    s.text = text.data;
    s.textTooLarge = text.tooLarge;
    s.html = contents->boundedData(PasteboardType::html, 2 * 1024 * 1024).data;
    s.png = contents->boundedData(PasteboardType::png, 30 * 1024 * 1024).data;
    s.files = contents->fileURLs();
    s.timedOut = contents->readTimedOut();
    return s;
}

}  // namespace

// Contents held at their change answer the history's reads as the owner itself would have: every
// kind of copy, the markers, the limits; an owner that hangs before the picture leaves the rest
// whole, one that hangs on the text leaves the copy timed out.
TEST(X11ClipboardWatch, HeldContentsAnswerAsTheOwnerWouldHave)
{
    using A = TableOwner::Answer;
    using Table = std::vector<std::pair<QString, TableOwner::Flavour>>;
    const QByteArray png("\x89PNG\r\n\x1a\n fake", 13);
    struct Case {
        const char* name;
        Table table;
        bool silentTargets = false;
        // Read after the text, a picture whose owner hung is left out and the rest stands.
        bool pictureLeftOut = false;
    };
    const Case cases[] = {
        {"text with HTML", {{"UTF8_STRING", {"复制 text"}}, {"text/html", {"<b>复制</b>"}}}},
        {"Latin-1 text alone", {{"STRING", {"caf\xe9"}}}},
        {"files", {{"text/uri-list", {"file:///tmp/a\r\nfile:///tmp/b%20c\r\n"}}, {"UTF8_STRING", {"/tmp/a"}}}},
        {"a browser's link", {{"text/x-moz-url", {QByteArray("h\0t\0t\0p\0:\0/\0/\0x\0\n\0x\0", 20)}}}},
        {"a password", {{"UTF8_STRING", {"hunter2"}}, {"x-kde-passwordManagerHint", {"secret"}}}},
        {"a marker type", {{"UTF8_STRING", {"x"}}, {"application/x-nspasteboard-transient-type", {""}}}},
        {"PNG before TIFF", {{"image/tiff", {"II*\0"}}, {"image/png", {png}}}},
        {"text over the limit", {{"UTF8_STRING", {{}, A::tooLarge}}, {"text/html", {"<i>x</i>"}}}},
        {"a refused flavour", {{"UTF8_STRING", {"kept"}}, {"text/html", {{}, A::refuse}}}},
        {"an owner that hangs on the picture", {{"UTF8_STRING", {"text first"}}, {"image/png", {{}, A::silent}}}, false, true},
        {"an owner that hangs on the text", {{"UTF8_STRING", {{}, A::silent}}, {"text/html", {"<p>"}}}},
        {"an owner that never lists its targets", {{"UTF8_STRING", {"x"}}}, true},
    };
    for (const Case& c : cases) {
        TableOwner live(c.table, c.silentTargets), original(c.table, c.silentTargets);
        Seen expected = seen(std::shared_ptr<X11ClipboardReader::Source>(&live, [](auto*) {}));
        const auto held = X11ClipboardWatch::hold(original, X11ClipboardWatch::recorded());
        if (c.pictureLeftOut) expected.timedOut = false;
        EXPECT_EQ(seen(held), expected) << c.name;
        // The owner was asked for each flavour at most once.
        for (const auto& [target, times] : original.asked) EXPECT_EQ(times, 1) << c.name << " " << target.toStdString();
    }
}
