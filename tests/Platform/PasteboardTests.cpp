#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/MemoryPasteboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

PasteboardItem textItem(const QString& text)
{
    PasteboardItem item;
    item.setString(text);
    return item;
}

PasteboardItem fileItem(const QString& path)
{
    PasteboardItem item;
    item.setData(QUrl::fromLocalFile(path).toEncoded(), PasteboardType::fileURL);
    return item;
}

// A provider that makes "made <type>" and records what it was asked and told.
class RecordingProvider final : public PasteboardDataProvider {
public:
    std::optional<QByteArray> provideData(const QString& type) override
    {
        ++asked;
        return QByteArray("made ") + type.toUtf8();
    }
    void pasteboardFinished() override { ++finished; }
    std::atomic<int> asked{0};
    std::atomic<int> finished{0};
};

}  // namespace

TEST(PasteboardItem, RefusesAbsentDataAndEmptyTypesAndReplacesInPlace)
{
    PasteboardItem item;
    EXPECT_FALSE(item.setData(QByteArray(), PasteboardType::png));
    EXPECT_FALSE(item.setData(QByteArrayLiteral("x"), QString()));
    EXPECT_TRUE(item.types().isEmpty());

    EXPECT_TRUE(item.setData(QByteArray(""), PasteboardType::concealed));  // empty data is data
    EXPECT_TRUE(item.setString(QStringLiteral("one")));
    EXPECT_TRUE(item.setString(QStringLiteral("二"), PasteboardType::string));
    EXPECT_EQ(item.types(), (QStringList{PasteboardType::concealed, PasteboardType::string}));
    EXPECT_EQ(item.string(), QStringLiteral("二"));
    EXPECT_FALSE(item.data(PasteboardType::png));
}

TEST(MemoryPasteboard, WritesReplaceEverythingAndCountOnceAndAFailedWriteChangesNothing)
{
    MemoryPasteboard board;
    EXPECT_EQ(board.name(), Pasteboard::generalName);
    EXPECT_EQ(board.changeCount(), 0);
    EXPECT_TRUE(board.items().empty());

    EXPECT_EQ(board.write({fileItem(QStringLiteral("/tmp/a b")), fileItem(QStringLiteral("/tmp/c"))}), 1);
    EXPECT_EQ(board.types(), QStringList{PasteboardType::fileURL});
    ASSERT_EQ(board.fileURLs().size(), 2u);
    EXPECT_EQ(board.fileURLs()[0].toLocalFile(), QStringLiteral("/tmp/a b"));

    EXPECT_EQ(board.write({textItem(QStringLiteral("hello"))}), 2);
    EXPECT_EQ(board.items().size(), 1u);
    EXPECT_EQ(board.string(), QStringLiteral("hello"));
    EXPECT_TRUE(board.fileURLs().empty());

    board.setFailsWrites(true);
    EXPECT_EQ(board.write({textItem(QStringLiteral("lost"))}), std::nullopt);
    EXPECT_EQ(board.changeCount(), 2);
    EXPECT_EQ(board.string(), QStringLiteral("hello"));
    EXPECT_EQ(board.writeCount(), 2);

    // Every listed type can be read: a type that only a later item holds comes from that item.
    MemoryPasteboard mixed;
    ASSERT_TRUE(mixed.write({fileItem(QStringLiteral("/tmp/a")), textItem(QStringLiteral("later"))}));
    EXPECT_EQ(mixed.types(), (QStringList{PasteboardType::fileURL, PasteboardType::string}));
    EXPECT_EQ(mixed.string(), QStringLiteral("later"));
}

TEST(MemoryPasteboard, APromisedFlavourIsMadeOnlyWhenReadAndItsProviderHearsOfTheReplacement)
{
    MemoryPasteboard board;
    auto provider = std::make_shared<RecordingProvider>();
    PasteboardItem item = textItem(QStringLiteral("picture"));
    EXPECT_FALSE(item.promise(QString(), provider));
    EXPECT_TRUE(item.promise(PasteboardType::tiff, provider));
    EXPECT_FALSE(item.isPromised(PasteboardType::string));  // set data wins over a promise
    board.write({item});
    const std::int64_t count = board.changeCount();

    EXPECT_EQ(board.types(), (QStringList{PasteboardType::string, PasteboardType::tiff}));
    EXPECT_EQ(board.string(), QStringLiteral("picture"));
    EXPECT_EQ(provider->asked, 0);
    EXPECT_EQ(board.data(PasteboardType::tiff), QByteArray("made public.tiff"));
    EXPECT_EQ(provider->asked, 1);
    EXPECT_EQ(board.changeCount(), count);

    board.write({item});  // the same provider stays on the pasteboard
    EXPECT_EQ(provider->finished, 0);
    board.write({textItem(QStringLiteral("other"))});
    EXPECT_EQ(provider->finished, 1);
}

TEST(LinuxPasteboardPromise, TheClipboardAsksTheProviderOnlyForThePromisedFormat)
{
    QGuiApplication::clipboard()->clear();
    auto board = makeLinuxPasteboard();
    auto provider = std::make_shared<RecordingProvider>();
    PasteboardItem item = textItem(QStringLiteral("picture"));
    item.promise(PasteboardType::tiff, provider);
    ASSERT_TRUE(board->write({item}));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->formats().contains(QStringLiteral("image/tiff")));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("image/tiff")));
    EXPECT_EQ(data->text(), QStringLiteral("picture"));
    EXPECT_EQ(provider->asked, 0);
    EXPECT_EQ(data->data(QStringLiteral("image/tiff")), QByteArray("made public.tiff"));
    EXPECT_EQ(provider->asked, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("replaced"));
    EXPECT_EQ(provider->finished, 1);
}

// The clipboard of this machine, under the offscreen platform (an in-process clipboard).
class LinuxPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clipboard()->clear();
        board = makeLinuxPasteboard();
        start = board->changeCount();
    }
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    // Another program's copy, as the clipboard reports it.
    static void outsideCopy(QMimeData* data) { clipboard()->setMimeData(data); }

    std::shared_ptr<Pasteboard> board;
    std::int64_t start = 0;
};

TEST_F(LinuxPasteboardTest, CountsEachOwnWriteOnceAndEachOutsideChangeOnce)
{
    EXPECT_EQ(board->name(), Pasteboard::generalName);
    EXPECT_EQ(board->write({textItem(QStringLiteral("ours"))}), start + 1);
    EXPECT_EQ(board->changeCount(), start + 1);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("ours"));

    clipboard()->setText(QStringLiteral("theirs"));
    EXPECT_EQ(board->changeCount(), start + 2);
    EXPECT_EQ(board->string(), QStringLiteral("theirs"));
    clipboard()->clear();
    EXPECT_EQ(board->changeCount(), start + 3);
    EXPECT_TRUE(board->items().empty());
    EXPECT_TRUE(board->types().isEmpty());

    EXPECT_EQ(board->write({textItem(QStringLiteral("again"))}), start + 4);
    EXPECT_EQ(board->changeCount(), start + 4);
}

TEST_F(LinuxPasteboardTest, WritesAndReadsEveryMappedFlavour)
{
    const QByteArray png("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
    PasteboardItem item;
    item.setString(QStringLiteral("文字 text"));
    item.setData(QByteArrayLiteral("{\\rtf1 x}"), PasteboardType::rtf);
    item.setData(QByteArrayLiteral("<b>x</b>"), PasteboardType::html);
    item.setData(png, PasteboardType::png);
    item.setData(QByteArrayLiteral("II*\0"), PasteboardType::tiff);
    item.setData(QByteArrayLiteral("GIF89a"), PasteboardType::gif);
    ASSERT_TRUE(board->write({item}));

    const QMimeData* mime = clipboard()->mimeData();
    EXPECT_EQ(mime->text(), QStringLiteral("文字 text"));
    EXPECT_EQ(mime->data(QStringLiteral("text/rtf")), QByteArrayLiteral("{\\rtf1 x}"));
    EXPECT_EQ(mime->data(QStringLiteral("text/html")), QByteArrayLiteral("<b>x</b>"));
    EXPECT_EQ(mime->data(QStringLiteral("image/png")), png);
    EXPECT_EQ(mime->data(QStringLiteral("image/tiff")), QByteArrayLiteral("II*\0"));
    EXPECT_EQ(mime->data(QStringLiteral("image/gif")), QByteArrayLiteral("GIF89a"));
    EXPECT_FALSE(mime->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));

    const auto items = board->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].types(), (QStringList{PasteboardType::string, PasteboardType::rtf, PasteboardType::html,
                                             PasteboardType::png, PasteboardType::tiff, PasteboardType::gif}));
    EXPECT_EQ(items[0].data(PasteboardType::png), png);
    EXPECT_EQ(items[0].string(), QStringLiteral("文字 text"));
}

TEST_F(LinuxPasteboardTest, ReadsOtherProgramsFlavoursByTheirTypes)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/rtf"), QByteArrayLiteral("{\\rtf1}"));
    data->setData(QStringLiteral("text/plain"), QByteArrayLiteral("plain"));
    data->setData(QStringLiteral("application/x-custom"), QByteArrayLiteral("c"));
    outsideCopy(data);
    EXPECT_EQ(board->data(PasteboardType::rtf), QByteArrayLiteral("{\\rtf1}"));
    EXPECT_EQ(board->string(), QStringLiteral("plain"));
    EXPECT_EQ(board->data(QStringLiteral("application/x-custom")), QByteArrayLiteral("c"));
    EXPECT_EQ(board->types().count(PasteboardType::string), 1);
}

TEST_F(LinuxPasteboardTest, FileURLsAreOneItemEachWithTheOtherFlavoursOnTheFirst)
{
    ASSERT_TRUE(board->write({fileItem(QStringLiteral("/tmp/one")), fileItem(QStringLiteral("/tmp/t w o"))}));
    EXPECT_EQ(clipboard()->mimeData()->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/one")), QUrl::fromLocalFile(QStringLiteral("/tmp/t w o"))}));
    // File managers paste the files from their own list.
    EXPECT_EQ(clipboard()->mimeData()->data(QStringLiteral("x-special/gnome-copied-files")),
              QByteArrayLiteral("copy\nfile:///tmp/one\nfile:///tmp/t%20w%20o"));
    EXPECT_EQ(board->types(), QStringList{PasteboardType::fileURL});
    ASSERT_EQ(board->fileURLs().size(), 2u);
    EXPECT_EQ(board->fileURLs()[1].toLocalFile(), QStringLiteral("/tmp/t w o"));

    // A file manager's copy: a URL list and the paths as text.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/a")), QUrl::fromLocalFile(QStringLiteral("/b")),
                   QUrl(QStringLiteral("https://example.com/"))});
    data->setText(QStringLiteral("/a\n/b"));
    outsideCopy(data);
    const auto items = board->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(board->itemCount(), 3u);
    EXPECT_EQ(items[0].string(), QStringLiteral("/a\n/b"));
    EXPECT_EQ(items[0].string(PasteboardType::fileURL), QStringLiteral("file:///a"));
    EXPECT_EQ(items[1].types(), QStringList{PasteboardType::fileURL});
    EXPECT_EQ(items[2].types(), QStringList{PasteboardType::url});
    EXPECT_EQ(board->fileURLs().size(), 2u);
    EXPECT_EQ(board->types(), (QStringList{PasteboardType::string, PasteboardType::fileURL, PasteboardType::url}));
    EXPECT_EQ(board->string(PasteboardType::fileURL), QStringLiteral("file:///a"));
    EXPECT_EQ(board->string(), QStringLiteral("/a\n/b"));
}

// Every type the pasteboard lists can be read: the data of a type comes from the first item that
// holds it, also when that is not the first item (a web address after a file in a URL list).
TEST_F(LinuxPasteboardTest, EveryListedTypeOfAURLListHasItsData)
{
    struct Case {
        const char* what;
        QByteArray list;
        QByteArray fileURL;
        QByteArray webURL;
    };
    const Case cases[] = {
        {"a file, then a web address", "file:///a\r\nhttps://example.com/x\r\n", "file:///a", "https://example.com/x"},
        {"a web address, then files", "http://example.org/\r\nfile:///b\r\nfile:///c\r\n", "file:///b", "http://example.org/"},
        {"two web addresses", "https://one.example/\r\nhttps://two.example/\r\n", "", "https://one.example/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/uri-list"), c.list);
        outsideCopy(data);
        const QStringList types = board->types();
        for (const QString& type : types) {
            SCOPED_TRACE(type.toStdString());
            EXPECT_FALSE(board->data(type).value_or(QByteArray()).isEmpty());
        }
        EXPECT_EQ(types.contains(PasteboardType::fileURL), !c.fileURL.isEmpty());
        EXPECT_EQ(board->data(PasteboardType::fileURL).value_or(QByteArray()), c.fileURL);
        EXPECT_EQ(board->data(PasteboardType::url).value_or(QByteArray()), c.webURL);
    }
}

TEST_F(LinuxPasteboardTest, EmptyAndInvalidLinesOfAURLListMakeNoItems)
{
    struct Case {
        const char* what;
        QByteArray list;
        std::size_t items;
    };
    const Case cases[] = {
        {"an empty line between two files", "file:///a\r\n\r\nfile:///b\r\n", 2},
        {"only an empty line", "\r\n", 0},
        {"an invalid URL beside a valid one", "http://[::1\r\nhttps://example.com/\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/uri-list"), c.list);
        outsideCopy(data);
        const auto items = board->items();
        EXPECT_EQ(items.size(), c.items);
        EXPECT_EQ(board->itemCount(), c.items);
        for (const auto& item : items) {
            ASSERT_EQ(item.types().size(), 1);
            EXPECT_FALSE(item.data(item.types()[0]).value_or(QByteArray()).isEmpty());
        }
        if (c.items == 0) {
            EXPECT_TRUE(board->types().isEmpty());
        }
    }
}

TEST_F(LinuxPasteboardTest, ConcealedAndTransientMarkersAlsoCarryTheSecretHint)
{
    for (const QString& marker : {PasteboardType::concealed, PasteboardType::transient}) {
        SCOPED_TRACE(marker.toStdString());
        PasteboardItem item = textItem(QStringLiteral("pa55"));
        item.setData(QByteArray(""), marker);
        ASSERT_TRUE(board->write({item}));
        EXPECT_EQ(clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
        EXPECT_TRUE(board->types().contains(marker));
    }

    // A password manager's copy on Linux carries only the hint: it reads as concealed.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("pa55"));
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    outsideCopy(data);
    EXPECT_TRUE(board->types().contains(PasteboardType::concealed));
    EXPECT_FALSE(board->types().contains(QStringLiteral("x-kde-passwordManagerHint")));
}

TEST_F(LinuxPasteboardTest, AWriteFromAnotherThreadRunsOnTheMainThread)
{
    std::atomic<bool> done = false;
    std::optional<std::int64_t> result;
    std::thread writer([&] {
        result = board->write({textItem(QStringLiteral("from a worker"))});
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    writer.join();
    EXPECT_EQ(result, start + 1);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("from a worker"));
    EXPECT_EQ(board->changeCount(), start + 1);
}
