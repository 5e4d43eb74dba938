#include "ClipboardStore/ClipboardImage.h"
#include "ClipboardStore/ClipboardJson.h"
#include "Extraction/ContentExtractor.h"
#include "ImageCacheTestSupport.h"
#include "ImageCaptureSupport.h"
#include "StoreOpsSupport.h"
#include "support/TestPaths.h"
#include "support/ImageFixtures.h"
#include "support/TextImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <condition_variable>
#include <mutex>

using image_cache_support::spinUntil;
using image_capture_support::imageCapture;
using image_capture_support::tiffPicture;
using Format = image_capture_support::Format;

// A text reader the test scripts: it records the file names it is asked for, answers from a table
// ("text of <name>" unless told otherwise) and, while held, keeps each call waiting.
class ScriptedImageReader {
public:
    static ClipboardStore::ReadImageText of(const std::shared_ptr<ScriptedImageReader>& self)
    {
        return [self](const QUrl& url) { return self->read(url.fileName()); };
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_wake.notify_all();
    }
    void answer(const QString& fileName, std::optional<QString> text)
    {
        std::lock_guard lock(m_mutex);
        m_answers[fileName] = std::move(text);
    }
    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::optional<QString> read(const QString& fileName)
    {
        std::unique_lock lock(m_mutex);
        m_calls.append(fileName);
        m_wake.wait_for(lock, std::chrono::seconds(10), [&] { return !m_held; });
        const auto scripted = m_answers.find(fileName);
        return scripted != m_answers.end() ? scripted->second : std::optional(QStringLiteral("text of ") + fileName);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_held = false;
    QStringList m_calls;
    std::map<QString, std::optional<QString>> m_answers;
};

namespace {

// What a completion received, once it has run.
struct TextAnswer {
    bool arrived = false;
    std::optional<QString> text;
    ClipboardStore::TextCompletion completion()
    {
        return [this](std::optional<QString> received) {
            arrived = true;
            text = std::move(received);
        };
    }
};

}  // namespace

class ClipboardStoreImageTextTest : public StoreOpsTest {
protected:
    ClipboardStoreImageTextTest() { store = openScripted(); }
    std::unique_ptr<ClipboardStore> openScripted()
    {
        return std::make_unique<ClipboardStore>(dir(), ScriptedImageReader::of(reader), files);
    }

    // Adds an image and gives it back.
    ClipboardItem addImage(const QByteArray& bytes)
    {
        add(imageCapture(bytes));  // made-up PNG bytes: the scripted reader never decodes them
        sim->clock().advance(1);
        return store->items().back();
    }
    static QString fileOf(const ClipboardItem& item) { return *item.imageFile; }
    // Until the indexer rests (nothing picked, nothing running).
    bool indexerRests()
    {
        return spinUntil([&] { return !store->recognizing() && Access::pendingReads(*store) == 0; });
    }

    // The default reader with a limit that a busy machine meets: the worker runs at background
    // priority, and busy neighbours leave it a small share of the cores (the program's own 30 s is
    // what a user's machine gives it; what these tests check is what the worker reads).
    static constexpr int readLimitMs = 300'000;
    std::unique_ptr<ClipboardStore> openWithTheDefaultReader()
    {
        return std::make_unique<ClipboardStore>(
            dir(),
            [](const QUrl& url) { return ClipboardStore::defaultReadImageText(url, std::chrono::seconds(readLimitMs / 1000)); },
            files);
    }

    std::shared_ptr<ScriptedImageReader> reader = std::make_shared<ScriptedImageReader>();
};

TEST_F(ClipboardStoreImageTextTest, AStoredTextIsGivenAtOnceWithoutReadingEvenWithRecognitionOff)
{
    for (const QString& stored : {QStringLiteral("已识别"), QString()}) {
        ClipboardItem item = textItem(QString(), now());
        item.kind = ClipboardItem::Kind::image;
        item.imageFile = ClipboardJson::uuidText(item.id) + QStringLiteral(".png");
        item.imageText = stored;
        Access::change(*store, {item});
        TextAnswer answer;
        store->recognizedText(item.id, item.fingerprint, answer.completion());
        EXPECT_TRUE(answer.arrived);
        EXPECT_EQ(answer.text, stored);
    }
    EXPECT_TRUE(reader->calls().isEmpty());
}

TEST_F(ClipboardStoreImageTextTest, RequestsDuringOneRecognitionShareItsSingleRead)
{
    const ClipboardItem image = addImage("one");
    reader->hold();
    store->setRecognizesImages(true);  // the indexer picks the image
    ASSERT_TRUE(spinUntil([&] { return reader->calls().size() >= 1; }));
    TextAnswer byID, byFingerprint;
    store->recognizedText(image.id, image.fingerprint, byID.completion());
    store->recognizedText(QUuid::createUuid(), image.fingerprint, byFingerprint.completion());
    EXPECT_FALSE(byID.arrived);
    reader->release();
    ASSERT_TRUE(spinUntil([&] { return byID.arrived && byFingerprint.arrived; }));
    EXPECT_EQ(byID.text, QStringLiteral("text of ") + fileOf(image));
    EXPECT_EQ(byFingerprint.text, byID.text);
    EXPECT_EQ(reader->calls(), QStringList{fileOf(image)});
    EXPECT_EQ(find(image.id)->imageText, byID.text);

    // Stored, and saved with the history.
    settle();
    EXPECT_EQ(open()->items()[0].imageText, byID.text);
}

TEST_F(ClipboardStoreImageTextTest, AnIDNoLongerPresentFindsTheImageByItsFingerprintOrFormerTIFFOne)
{
    ClipboardItem image = textItem(QString(), now());
    image.kind = ClipboardItem::Kind::image;
    image.imageFile = ClipboardJson::uuidText(image.id) + QStringLiteral(".png");
    image.fingerprint = QStringLiteral("png-print");
    image.tiffFingerprint = QStringLiteral("tiff-print");
    image.imageText = QStringLiteral("发票 2024");
    ClipboardItem text = textItem(QStringLiteral("plain"), now());
    Access::change(*store, {text, image});

    const struct {
        const char* what;
        QUuid id;
        std::optional<QString> fingerprint;
        std::optional<QString> expected;
    } cases[] = {
        {"its fingerprint", QUuid::createUuid(), QStringLiteral("png-print"), image.imageText},
        {"its former TIFF fingerprint", QUuid::createUuid(), QStringLiteral("tiff-print"), image.imageText},
        {"no fingerprint", QUuid::createUuid(), std::nullopt, std::nullopt},
        {"a text item's", text.id, text.fingerprint, std::nullopt},
        {"an unknown one", QUuid::createUuid(), QStringLiteral("other"), std::nullopt},
    };
    for (const auto& c : cases) {
        TextAnswer answer;
        store->recognizedText(c.id, c.fingerprint, answer.completion());
        EXPECT_TRUE(answer.arrived) << c.what;
        EXPECT_EQ(answer.text, c.expected) << c.what;
    }
    EXPECT_TRUE(reader->calls().isEmpty());
}

TEST_F(ClipboardStoreImageTextTest, WithRecognitionOffAFreshTextIsGivenButNothingStored)
{
    const ClipboardItem found = addImage("found");
    const ClipboardItem blank = addImage("blank");
    reader->answer(fileOf(blank), std::nullopt);
    settle();
    const int writes = historyWrites();

    TextAnswer text, none;
    store->recognizedText(found.id, std::nullopt, text.completion());
    store->recognizedText(blank.id, std::nullopt, none.completion());
    ASSERT_TRUE(spinUntil([&] { return text.arrived && none.arrived; }));
    EXPECT_EQ(text.text, QStringLiteral("text of ") + fileOf(found));
    EXPECT_FALSE(none.text);
    EXPECT_FALSE(find(found.id)->imageText);
    EXPECT_TRUE(store->failedImages().empty());
    settle();
    EXPECT_EQ(historyWrites(), writes);
}

TEST_F(ClipboardStoreImageTextTest, ATIFFImageWaitingForConversionIsReadOnlyAsItsPNG)
{
    store->setRecognizesImages(true);
    const ClipboardCapture tiff = imageCapture(tiffPicture(Qt::red), Format::tiff);
    add(tiff);
    const ClipboardItem item = store->items()[0];
    EXPECT_FALSE(store->recognizing()) << "not picked while its TIFF waits";

    ASSERT_TRUE(spinUntil([&] { return find(item.id)->imageText.has_value(); }));
    const QString png = ClipboardJson::uuidText(item.id) + QStringLiteral(".png");
    EXPECT_EQ(reader->calls(), QStringList{png});
    EXPECT_EQ(find(item.id)->imageText, QStringLiteral("text of ") + png);
}

TEST_F(ClipboardStoreImageTextTest, ATIFFWhosePictureWasConvertedElsewhereIsReadFromThatPNG)
{
    // Two copies of one picture: the first is converted already, the second still waits.
    ClipboardItem converted = textItem(QString(), now());
    converted.kind = ClipboardItem::Kind::image;
    converted.text.reset();
    converted.imageFile = ClipboardJson::uuidText(converted.id) + QStringLiteral(".png");
    converted.fingerprint = QStringLiteral("png-print");
    converted.tiffFingerprint = QStringLiteral("tiff-print");
    ClipboardItem waiting = converted;
    waiting.id = QUuid::createUuid();
    waiting.imageFile = ClipboardJson::uuidText(waiting.id) + QStringLiteral(".tiff");
    waiting.fingerprint = QStringLiteral("tiff-print");
    waiting.tiffFingerprint.reset();
    Access::change(*store, {converted, waiting});

    TextAnswer answer;
    store->recognizedText(waiting.id, std::nullopt, answer.completion());
    ASSERT_TRUE(spinUntil([&] { return answer.arrived; }));
    EXPECT_EQ(reader->calls(), QStringList{*converted.imageFile});
}

TEST_F(ClipboardStoreImageTextTest, AnImageWithoutTextIsSkippedUntilAskedForOrRecognitionIsSwitchedOnAgain)
{
    const ClipboardItem image = addImage("blank");
    reader->answer(fileOf(image), std::nullopt);
    store->setRecognizesImages(true);
    ASSERT_TRUE(indexerRests());
    EXPECT_EQ(store->failedImages(), std::set<QUuid>{image.id});
    EXPECT_EQ(reader->calls().size(), 1);

    store->indexNextImage();
    EXPECT_FALSE(store->recognizing()) << "the indexer skips it";

    TextAnswer asked;
    store->recognizedText(image.id, std::nullopt, asked.completion());
    ASSERT_TRUE(spinUntil([&] { return asked.arrived; }));
    EXPECT_EQ(reader->calls().size(), 2) << "a request does not consult the failures";

    store->setRecognizesImages(false);
    EXPECT_TRUE(store->failedImages().empty());
    reader->answer(fileOf(image), QStringLiteral("后来读出"));
    store->setRecognizesImages(true);
    ASSERT_TRUE(spinUntil([&] { return find(image.id)->imageText.has_value(); }));
    EXPECT_EQ(reader->calls().size(), 3);
    EXPECT_EQ(find(image.id)->imageText, QStringLiteral("后来读出"));
}

TEST_F(ClipboardStoreImageTextTest, AnImageDeletedWhileReadGetsNothingAndTheIndexerGoesOn)
{
    const ClipboardItem older = addImage("older");
    const ClipboardItem deleted = addImage("deleted");
    reader->hold();
    store->setRecognizesImages(true);
    ASSERT_TRUE(spinUntil([&] { return reader->calls().size() >= 1; }));
    EXPECT_EQ(reader->calls(), QStringList{fileOf(deleted)});
    store->deleteItems({deleted.id});
    reader->release();
    ASSERT_TRUE(spinUntil([&] { return find(older.id)->imageText.has_value(); }));
    EXPECT_EQ(reader->calls(), (QStringList{fileOf(deleted), fileOf(older)}));
    EXPECT_EQ(store->items().size(), 1u);
    EXPECT_TRUE(store->failedImages().empty());
}

TEST_F(ClipboardStoreImageTextTest, NewImagesAreReadLatestFirstThenLoadedOnesLeastRecentlyUsedFirst)
{
    // A history file of three images, most recently used first.
    std::vector<ClipboardItem> loaded;
    for (int i = 0; i < 3; ++i) {
        ClipboardItem item = textItem(QString(), now() - seconds(100 + i));
        item.kind = ClipboardItem::Kind::image;
        item.text.reset();
        item.imageFile = ClipboardJson::uuidText(item.id) + QStringLiteral(".png");
        loaded.push_back(item);
    }
    Access::change(*store, loaded);
    settle();
    QDir().mkpath(dir() + QStringLiteral("/blobs"));
    for (const ClipboardItem& item : loaded) {
        QFile file(blob(*item.imageFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    store = openScripted();
    const ClipboardItem a = addImage("A");
    const ClipboardItem b = addImage("B");
    const ClipboardItem c = addImage("C");

    store->setRecognizesImages(true);
    ASSERT_TRUE(spinUntil([&] { return reader->calls().size() == 6 && !store->recognizing(); }));
    EXPECT_EQ(reader->calls(),
              (QStringList{fileOf(c), fileOf(b), fileOf(a), fileOf(loaded[2]), fileOf(loaded[1]), fileOf(loaded[0])}));
}

TEST_F(ClipboardStoreImageTextTest, AReplacedTIFFBeingReadOutlivesTheSavesThatWouldDeleteIt)
{
    const ClipboardCapture tiff = imageCapture(tiffPicture(Qt::blue), Format::tiff);

    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "spared at termination" : "deleted by a later save");
        store->clearUnpinned();
        settle();
        add(tiff);
        const ClipboardItem item = store->items()[0];
        const QString tiffFile = *item.imageFile;
        reader->hold();
        TextAnswer answer;
        store->recognizedText(item.id, item.fingerprint, answer.completion());  // reads the TIFF
        ASSERT_TRUE(spinUntil([&] { return reader->calls().size() >= (quit ? 2 : 1); }));
        ASSERT_TRUE(spinUntil([&] { return !store->archivingTIFF(); }));
        ASSERT_EQ(find(item.id)->imageFile, ClipboardJson::uuidText(item.id) + QStringLiteral(".png"));
        settle();
        EXPECT_TRUE(QFileInfo::exists(blob(tiffFile))) << "spared while being read";

        if (!quit) {
            reader->release();
            ASSERT_TRUE(spinUntil([&] { return answer.arrived; }));
            EXPECT_EQ(answer.text, QStringLiteral("text of ") + tiffFile);
            settle();
            EXPECT_FALSE(QFileInfo::exists(blob(tiffFile))) << "the end of the read asked for the save that deletes it";
            continue;
        }
        ASSERT_TRUE(store->saveNow());
        EXPECT_TRUE(QFileInfo::exists(blob(tiffFile)));
        reader->release();
        store.reset();
        store = openScripted();
        EXPECT_FALSE(QFileInfo::exists(blob(tiffFile))) << "swept at the next start";
    }
}

TEST_F(ClipboardStoreImageTextTest, TheDefaultReaderRecognisesChineseAndEnglishForTheSearch)
{
    store = openWithTheDefaultReader();
    ClipboardCapture capture = imageCapture(image_fixtures::encode(text_image::render(), "png"));
    add(capture);
    const QUuid id = store->items()[0].id;
    store->setRecognizesImages(true);
    ASSERT_TRUE(spinUntil([&] { return find(id)->imageText.has_value(); }, readLimitMs));

    const QString text = *find(id)->imageText;
    for (const char* word : {"Hello", "2024", "Report", "剪贴板", "中国银行"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << " in " << text.toStdString();
    for (const char* query : {"report", "jtb", "zhongguo"}) {
        const std::vector<ClipboardItem> found = store->search(QString::fromUtf8(query), ClipboardFilter::all).toVector();
        ASSERT_EQ(found.size(), 1u) << query;
        EXPECT_EQ(found[0].id, id);
    }
}

TEST_F(ClipboardStoreImageTextTest, TheDefaultReaderRecognisesThroughAWorkerProcess)
{
    // As when the program runs from its bundle: the reading is done by a worker of its executable.
    ContentExtractor::setHelperExecutableForTesting(TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"));
    store = openWithTheDefaultReader();
    add(imageCapture(image_fixtures::encode(text_image::render(), "png")));
    const QUuid id = store->items()[0].id;
    store->setRecognizesImages(true);
    const bool read = spinUntil([&] { return find(id)->imageText.has_value(); }, readLimitMs);
    ContentExtractor::terminateAllHelpers();
    ContentExtractor::setHelperExecutableForTesting(std::nullopt);
    ASSERT_TRUE(read);
    EXPECT_EQ(*find(id)->imageText, text_image::sampleLines().join(QLatin1Char('\n')));
}

TEST_F(ClipboardStoreImageTextTest, AnImageThatIsALinkIsNotReadThrough)
{
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere.png");
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not ours");
    }
    ClipboardItem item = textItem(QString(), now());
    item.kind = ClipboardItem::Kind::image;
    item.imageFile = QStringLiteral("LINK.png");
    QDir().mkpath(dir() + QStringLiteral("/blobs"));
    ASSERT_TRUE(QFile::link(elsewhere, dir() + QStringLiteral("/blobs/LINK.png")));
    Access::change(*store, {item});

    TextAnswer answer;
    store->recognizedText(item.id, item.fingerprint, answer.completion());
    ASSERT_TRUE(spinUntil([&] { return answer.arrived; }));
    EXPECT_EQ(answer.text, std::nullopt);
    EXPECT_TRUE(reader->calls().isEmpty()) << "the reader never sees a linked file";
}
