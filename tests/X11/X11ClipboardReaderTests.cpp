#include "ClipboardOwners.h"
#include "XServerSuite.h"

#include "Base/Log.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/X11ClipboardReader.h"
#include "Platform/Pasteboard.h"
#include "support/TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace clipboard_reader_tests {

using namespace std::chrono_literals;
using x11tests::ClipboardOwners;

// The process's peak resident memory in kB, after resetPeak() since then.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}
qint64 peakResidentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// One X server per suite.
class X11ClipboardReaderTest : public XServerSuite {
protected:
    void SetUp() override
    {
        XServerSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!ClipboardOwners::haveXclip()) GTEST_SKIP() << "xclip is not installed";
        reader = X11ClipboardReader::open(s_server->display(), timeout);
        ASSERT_TRUE(reader);
        Log::setSink([this](const Log::Record& r) { logged.append(r.message); });
    }
    void TearDown() override
    {
        Log::setSink({});
        if (s_server) s_server->endClients();
    }

    // Copies `bytes` (or a file's text) with xclip and waits until the clipboard offers them.
    std::unique_ptr<QProcess> copy(const QByteArray& bytes) { return served(ClipboardOwners::copy(s_server->display(), bytes)); }
    std::unique_ptr<QProcess> copyFile(const QString& path)
    {
        return served(ClipboardOwners::copyFile(s_server->display(), path));
    }
    std::unique_ptr<QProcess> served(std::unique_ptr<QProcess> copier)
    {
        EXPECT_TRUE(copier);
        // Only the targets are asked for: xclip serves no one else while a transfer in chunks that
        // a reader refused is pending.
        const bool served = waitUntil([&] {
            const auto targets = reader->read()->targets();
            return targets && targets->contains(QStringLiteral("UTF8_STRING"));
        });
        EXPECT_TRUE(served);
        return copier;
    }

    static constexpr std::chrono::milliseconds timeout = X11ClipboardReader::defaultTimeout;
    std::unique_ptr<X11ClipboardReader> reader;
    QStringList logged;
};

}  // namespace clipboard_reader_tests

using namespace clipboard_reader_tests;

TEST_F(X11ClipboardReaderTest, AnotherProgramsTextIsReadWithinItsLimitAndRefusedBeyondIt)
{
    EXPECT_TRUE(reader->serverReportsOwnerChanges());
    {
        const auto none = reader->read();
        EXPECT_FALSE(none->hasOwner());
        EXPECT_FALSE(none->targets());
    }
    const QByteArray text = QStringLiteral("剪贴板 text").toUtf8();
    const auto copier = copy(text);
    const auto read = reader->read();
    ASSERT_TRUE(read->hasOwner());
    const auto targets = read->targets();
    ASSERT_TRUE(targets);
    EXPECT_TRUE(targets->contains(QStringLiteral("UTF8_STRING"))) << targets->join(' ').toStdString();

    struct Case {
        qsizetype limit;
        bool tooLarge;
    };
    for (const Case c : {Case{text.size(), false}, Case{text.size() - 1, true}}) {
        const auto data = read->convert(QStringLiteral("UTF8_STRING"), c.limit);
        ASSERT_TRUE(data) << c.limit;
        EXPECT_EQ(data->tooLarge, c.tooLarge) << c.limit;
        EXPECT_EQ(data->bytes, c.tooLarge ? QByteArray() : text) << c.limit;
        if (!c.tooLarge) {
            EXPECT_EQ(data->type, QStringLiteral("UTF8_STRING"));
        }
    }
    EXPECT_FALSE(read->timedOut());
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

// What exceeds one request comes in chunks (an incremental transfer): a large text within the limit
// arrives whole; a 50 MB one is refused by the size its owner announces (Qt's clipboard), or, from
// an owner that announces none (xclip), once the chunks pass the limit.
TEST_F(X11ClipboardReaderTest, IncrementalTransfersArriveWholeOrAreRefusedByTheirSize)
{
    // What is tested here is the size, not the time bound: an owner preparing tens of megabytes on
    // a busy machine may take longer than the usual second to answer.
    reader = X11ClipboardReader::open(s_server->display(), std::chrono::seconds(15));
    ASSERT_TRUE(reader);
    QByteArray large(20'000'000, 'x');
    for (qsizetype i = 0; i < large.size(); i += 4096) large[i] = char('a' + (i / 4096) % 26);
    {
        const auto copier = copy(large);
        const auto read = reader->read();
        const auto data = read->convert(QStringLiteral("UTF8_STRING"), 24'000'000);
        ASSERT_TRUE(data);
        EXPECT_FALSE(data->tooLarge);
        EXPECT_TRUE(data->bytes == large) << data->bytes.size();
    }
    large.clear();
    large.squeeze();

    TempFolder temp;
    const QString path = temp.file(QStringLiteral("large.txt"));
    ASSERT_TRUE(ClipboardOwners::writeText(path, 50'000'000));
    struct Case {
        const char* owner;
        std::function<std::unique_ptr<QProcess>()> copy;
        qint64 maxGrowthKB;  // of this process's peak memory while refusing
    };
    const Case cases[] = {
        {"Qt", [&] { return served(ClipboardOwners::copyWithQt(s_server->display(), path)); }, 1'000},
        {"xclip", [&] { return copyFile(path); }, 10'000},
    };
    for (const Case& c : cases) {
        const auto copier = c.copy();
        resetPeak();
        const qint64 peakBefore = peakResidentKB();
        const auto read = reader->read();
        const auto data = read->convert(QStringLiteral("UTF8_STRING"), 2'097'152);
        ASSERT_TRUE(data) << c.owner << (read->timedOut() ? " timed out" : "");
        EXPECT_TRUE(data->tooLarge) << c.owner;
        EXPECT_TRUE(data->bytes.isEmpty()) << c.owner;
        EXPECT_LT(peakResidentKB() - peakBefore, c.maxGrowthKB) << c.owner;
        EXPECT_FALSE(read->timedOut()) << c.owner;
    }
}

TEST_F(X11ClipboardReaderTest, AnOwnerThatNeverAnswersCostsOneTimeOutAndOneLogLinePerRead)
{
    const auto copier = copy("before");
    s_server->spawn({ClipboardOwners::silentOwner()});
    // The owner changed once xclip, having lost the clipboard, has ended.
    ASSERT_TRUE(waitUntil([&] { return copier->state() == QProcess::NotRunning; }));

    const auto started = std::chrono::steady_clock::now();
    {
        const auto read = reader->read();
        EXPECT_TRUE(read->hasOwner());
        EXPECT_FALSE(read->targets());
        EXPECT_TRUE(read->timedOut());
        // Later requests of the same read give up without waiting again.
        EXPECT_FALSE(read->convert(QStringLiteral("UTF8_STRING"), 1 << 20));
        EXPECT_FALSE(read->convert(QStringLiteral("image/png"), 1 << 20));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2 * timeout);
    EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();

    // The next copy is read as usual.
    const auto next = copy("after");
    const auto read = reader->read();
    const auto data = read->convert(QStringLiteral("UTF8_STRING"), 100);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->bytes, QByteArray("after"));
}

// Another program's clipboard as the watcher sees it: each flavour by the type that Qt's clipboard
// would give it, whatever target carries it.
TEST_F(X11ClipboardReaderTest, TargetsBecomeTheTypesAndDataThePasteboardOffers)
{
    const QByteArray png = [] {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    QByteArray utf16Html("\xff\xfe", 2);
    for (const QChar c : QStringLiteral("<b>粗</b>")) utf16Html.append(reinterpret_cast<const char*>(&c), 2);

    struct Case {
        const char* name;
        QString target;
        QByteArray bytes;
        QString type;
        QByteArray expected;
    };
    const Case cases[] = {
        {"UTF-8 text", QStringLiteral("UTF8_STRING"), QStringLiteral("中文").toUtf8(), PasteboardType::string,
         QStringLiteral("中文").toUtf8()},
        {"Latin-1 text", QStringLiteral("STRING"), QByteArray("caf\xe9"), PasteboardType::string,
         QStringLiteral("café").toUtf8()},
        {"HTML in UTF-16", QStringLiteral("text/html"), utf16Html, PasteboardType::html, QStringLiteral("<b>粗</b>").toUtf8()},
        {"an image", QStringLiteral("image/png"), png, PasteboardType::png, png},
        {"a password manager's mark", QStringLiteral("x-kde-passwordManagerHint"), "secret", PasteboardType::concealed, ""},
    };
    for (const Case& c : cases) {
        const auto copier = ClipboardOwners::copy(s_server->display(), c.bytes, c.target);
        ASSERT_TRUE(waitUntil([&] { return readX11Clipboard(*reader)->types().contains(c.type); })) << c.name;
        const auto contents = readX11Clipboard(*reader, [] { return std::int64_t(7); });
        EXPECT_EQ(contents->itemCount(), 1u) << c.name;
        EXPECT_EQ(contents->data(c.type), c.expected) << c.name;
        EXPECT_EQ(contents->changeCount(), 7) << c.name;
        EXPECT_FALSE(contents->readTimedOut()) << c.name;
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(contents->boundedData(c.type, c.bytes.size() - 1).tooLarge) << c.name;
            EXPECT_EQ(contents->boundedData(c.type, c.bytes.size()).data, c.expected) << c.name;
        }
        s_server->endClients();
    }

    // Two files copied in a file manager: one item each, and their URLs.
    const auto files = ClipboardOwners::copy(s_server->display(), "file:///tmp/a%20b\r\nfile:///tmp/c\r\n",
                                             QStringLiteral("text/uri-list"));
    ASSERT_TRUE(waitUntil([&] { return readX11Clipboard(*reader)->itemCount() == 2; }));
    const auto contents = readX11Clipboard(*reader);
    EXPECT_EQ(contents->fileURLs(), (std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b")),
                                                       QUrl::fromLocalFile(QStringLiteral("/tmp/c"))}));
    EXPECT_FALSE(contents->write({}));
}
