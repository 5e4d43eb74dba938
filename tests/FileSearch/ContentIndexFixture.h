#pragma once

// A content index over a temporary folder whose reader takes a text file's bytes as its text, with
// helpers to write documents, index them through the pipeline, and wait for searches.

#include "Base/Scheduler.h"
#include "FileSearch/Content/ContentIndex.h"
#include "Platform/Sim/SimHost.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <sys/time.h>

namespace ContentIndexFixture {

inline void writeDocument(const QString& path, const QByteArray& content, std::optional<time_t> mtime = std::nullopt)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
    f.close();
    if (mtime) {
        struct timeval times[2] = {{*mtime, 0}, {*mtime, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
    }
}

// A text document's text is its bytes; nothing else has text.
inline ContentIndex::Reader bytesReader()
{
    return [](const QString& path, ContentExtractor::Kind kind) {
        if (kind != ContentExtractor::Kind::text) return ContentExtractor::Outcome::none();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > (1 << 20)) return ContentExtractor::Outcome::none();
        const QString text = QString::fromUtf8(f.readAll());
        return text.trimmed().isEmpty() ? ContentExtractor::Outcome::none() : ContentExtractor::Outcome::withText(text);
    };
}

class ContentIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        index->start();
        settle();
    }

    QString docs() const { return folder.file(QStringLiteral("docs")); }
    QString doc(const QString& relative) const { return docs() + QLatin1Char('/') + relative; }
    QString write(const QString& relative, const QByteArray& content, std::optional<time_t> mtime = std::nullopt)
    {
        writeDocument(doc(relative), content, mtime);
        return doc(relative);
    }

    void onQueue(const std::function<void()>& work) { ASSERT_TRUE(index->workQueue().sync(work)); }
    // Until no batch is scheduled; then the main thread takes what was published.
    void settle()
    {
        for (int i = 0; i < 100000; ++i) {
            bool idle = false;
            index->workQueue().sync([&] { idle = !index->isWorking(); });
            if (idle) break;
        }
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Reads the documents into the database through the pipeline.
    void indexDocuments(const QStringList& paths)
    {
        onQueue([&] {
            for (const QString& path : paths)
                index->enqueue(path, ContentExtractor::kind(QFileInfo(path).fileName()).value_or(ContentExtractor::Kind::text));
            index->scheduleWork();
        });
        settle();
    }
    std::optional<ContentIndex::Document> row(const QString& path)
    {
        std::optional<ContentIndex::Document> found;
        onQueue([&] { found = index->document(path); });
        return found;
    }
    QStringList pending()
    {
        QStringList paths;
        onQueue([&] { paths = index->pendingPaths(); });
        paths.sort();
        return paths;
    }

    // The hits of one search, once delivered; none when nothing was delivered in time.
    std::optional<std::vector<ContentIndex::Hit>> search(const QString& text, int limit = 50,
                                                         const std::optional<QString>& within = std::nullopt,
                                                         const FileSearchOptions& options = {})
    {
        std::optional<std::vector<ContentIndex::Hit>> hits;
        index->search(text, limit, within, options, Locked<bool>(false),
                      [&](std::vector<ContentIndex::Hit> found) { hits = std::move(found); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!hits && std::chrono::steady_clock::now() < deadline) {
            index->searchQueue().sync([] {});
            QCoreApplication::processEvents();
        }
        return hits;
    }
    QStringList found(const QString& text, const FileSearchOptions& options = {},
                      const std::optional<QString>& within = std::nullopt)
    {
        QStringList names;
        const auto hits = search(text, 50, within, options);
        EXPECT_TRUE(hits.has_value()) << text.toStdString();
        if (hits)
            for (const auto& hit : *hits) names.append(QDir(docs()).relativeFilePath(hit.path));
        return names;
    }

    // Query parsing asks the host for the home folder.
    SimHost::Scope host;
    TempFolder folder;
    FakeScheduler clock;
    std::unique_ptr<ContentIndex> index = std::make_unique<ContentIndex>(folder.file(QStringLiteral("index")), clock,
                                                                         bytesReader());
};

}  // namespace ContentIndexFixture
