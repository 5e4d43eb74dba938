#include "Clipboard/Previews/ClipboardHoverPayload.h"
#include "PreviewTestSupport.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct SnippetCase {
    const char* name;
    QStringList files;  // created under the folder with `content`
    QByteArray content;
    QStringList itemPaths;  // what the item names (relative to the folder)
    std::optional<QByteArray> expected;  // UTF-8 of the snippet
};

}  // namespace

TEST(ClipboardSnippetTest, ReadsOnlyTheHeadOfOneSmallUtf8TextFile)
{
    TempFolder temp;
    QByteArray cutCharacter(4095, 'a');
    cutCharacter += "中文";  // the first "中" spans bytes 4095…4097
    QByteArray fullCharacters(4093, 'a');
    fullCharacters += "中文";  // "中" ends at byte 4096 exactly
    const QByteArray tenK(10 * 1024, 'x');
    const QByteArray json2k = "{\"k\":\"" + QByteArray(2000, 'v') + "\"}";
    const std::vector<SnippetCase> cases = {
        {"short text", {"a.txt"}, "hello\n世界", {"a.txt"}, QByteArray("hello\n世界")},
        {"extension in capitals, 2 KB", {"b.JSON"}, json2k, {"b.JSON"}, json2k},
        {"a dot file on the list", {".gitignore"}, "build/\n", {".gitignore"}, QByteArray("build/\n")},
        {"10 KB: the first 4,096 bytes", {"c.log"}, tenK, {"c.log"}, tenK.left(4096)},
        {"a character ending at the limit", {"d.md"}, fullCharacters, {"d.md"}, fullCharacters.left(4096)},
        {"a character cut at the limit", {"e.md"}, cutCharacter, {"e.md"}, std::nullopt},
        {"over 512 KiB", {"f.json"}, QByteArray(600 * 1024, ' '), {"f.json"}, std::nullopt},
        {"exactly 512 KiB", {"g.csv"}, QByteArray(524288, 'z'), {"g.csv"}, QByteArray(4096, 'z')},
        {"empty", {"h.txt"}, QByteArray(), {"h.txt"}, std::nullopt},
        {"Latin-1", {"i.txt"}, QByteArray("caf\xe9 cr\xe8me"), {"i.txt"}, std::nullopt},
        {"no extension", {"README"}, "text", {"README"}, std::nullopt},
        {"extension off the list", {"j.pdf"}, "text", {"j.pdf"}, std::nullopt},
        {"two files", {"k.txt", "l.txt"}, "text", {"k.txt", "l.txt"}, std::nullopt},
        {"missing file", {}, {}, {"gone.txt"}, std::nullopt},
    };
    for (const SnippetCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : c.files) {
            writeBytes(temp.file(name), c.content);
        }
        QStringList paths;
        for (const QString& name : c.itemPaths) paths.append(temp.file(name));
        const std::optional<QString> snippet = ClipboardHoverPayload::readTextFileSnippet(previewFilesItem(paths));
        ASSERT_EQ(snippet.has_value(), c.expected.has_value());
        if (snippet) {
            EXPECT_EQ(snippet->toUtf8(), *c.expected);
        }
    }
}

TEST(ClipboardSnippetTest, GivesNoTextForWhatIsNotOneLocalTextFile)
{
    TempFolder temp;
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("notes.txt")));
    writeBytes(temp.file(QStringLiteral("a.txt")), "text");

    ClipboardItem folder = previewFilesItem({temp.file(QStringLiteral("notes.txt"))});
    EXPECT_EQ(ClipboardHoverPayload::readTextFileSnippet(folder), std::nullopt);

    ClipboardItem remoteURL = previewFilesItem({});
    remoteURL.fileURLs = QList<QUrl>{QUrl(QStringLiteral("https://example.com/a.txt"))};
    EXPECT_EQ(ClipboardHoverPayload::readTextFileSnippet(remoteURL), std::nullopt);

    ClipboardItem noURLs = previewFilesItem({});
    noURLs.fileURLs.reset();
    EXPECT_EQ(ClipboardHoverPayload::readTextFileSnippet(noURLs), std::nullopt);

    ClipboardItem image = previewFilesItem({temp.file(QStringLiteral("a.txt"))});
    image.kind = ClipboardItem::Kind::image;
    EXPECT_EQ(ClipboardHoverPayload::readTextFileSnippet(image), std::nullopt);

    EXPECT_EQ(ClipboardHoverPayload::readTextFileSnippet(previewFilesItem({temp.file(QStringLiteral("a.txt"))})),
              QStringLiteral("text"));
}

// A FIFO has no writer here: a reader that opens or reads it the ordinary way waits for ever. The
// read runs on a thread of its own; should it hang, the watchdog opens the FIFO's other end so the
// thread can finish, and the test fails instead of hanging.
TEST(ClipboardSnippetTest, AFifoOrALinkToOneGivesNoTextAtOnce)
{
    TempFolder temp;
    const QString fifo = temp.file(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = temp.file(QStringLiteral("a.txt"));
    ASSERT_TRUE(QFile::link(fifo, link));

    for (const QString& path : {fifo, link}) {
        SCOPED_TRACE(path.toStdString());
        const ClipboardItem item = previewFilesItem({path});
        auto read = std::async(std::launch::async, [item] { return ClipboardHoverPayload::readTextFileSnippet(item); });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Free the reader: a writer comes and goes, so its open returns and its read sees the end.
            const int other = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
            if (other >= 0) ::close(other);
            read.wait();
            FAIL() << "reading the snippet waited on the FIFO";
        }
        EXPECT_EQ(read.get(), std::nullopt);
    }
}
