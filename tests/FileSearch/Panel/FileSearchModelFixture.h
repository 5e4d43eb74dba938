#pragma once

// A search panel model over the fake indexes on the simulated host, with helpers that answer its
// searches and describe its rows.

#include "FileSearch/Panel/FileSearchModel.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/UserDefaults.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FileSearchModelTest : public ::testing::Test {
protected:
    static FileSearchResult file(const QString& path, std::optional<QString> snippet = std::nullopt)
    {
        FileSearchResult result;
        result.path = path;
        result.name = path.mid(path.lastIndexOf(u'/') + 1);
        result.snippet = std::move(snippet);
        return result;
    }

    static std::vector<FileSearchResult> files(const QStringList& paths)
    {
        std::vector<FileSearchResult> out;
        for (const QString& path : paths) out.push_back(file(path));
        return out;
    }

    // `count` paths "/n/<prefix><i>".
    static QStringList numbered(const QString& prefix, int count)
    {
        QStringList out;
        for (int i = 0; i < count; ++i) out.append(QStringLiteral("/n/") + prefix + QString::number(i));
        return out;
    }

    static std::vector<ContentIndexing::Hit> hits(const QStringList& paths)
    {
        std::vector<ContentIndexing::Hit> out;
        for (const QString& path : paths) out.push_back({path, QStringLiteral("…") + path, std::nullopt});
        return out;
    }

    static FileNameSearch::Page page(const QStringList& paths,
                                     std::optional<FileNameSearch::DirectoryStatus> status = std::nullopt)
    {
        return FileNameSearch::Page{files(paths), status};
    }

    // Each row as text: a file's path ("~" before a content hit's), "feature:", "project:",
    // "dialog:" or "window:" with the row's key.
    QStringList shown() const
    {
        QStringList out;
        for (const LauncherRow& row : model->rows()) {
            if (const FileSearchResult* result = row.fileResult())
                out.append((result->snippet ? QStringLiteral("~") : QString()) + result->path);
            else if (const SystemFeature* feature = row.featureValue())
                out.append(QStringLiteral("feature:") + feature->title());
            else if (const PinnedSearchFolder* pinned = row.projectFolder())
                out.append(QStringLiteral("project:") + pinned->path);
            else if (const LauncherRow::DialogFolder* dialog = row.dialogFolderValue())
                out.append(QStringLiteral("dialog:") + dialog->folder.path);
            else if (const LauncherRow::FinderWindow* window = row.finderWindowValue())
                out.append(QStringLiteral("window:") + QString::number(window->number));
        }
        return out;
    }

    // The rows without the feature rows.
    QStringList shownFiles() const
    {
        QStringList out;
        for (const QString& row : shown())
            if (!row.startsWith(QStringLiteral("feature:"))) out.append(row);
        return out;
    }

    int featureRows() const { return int(shown().size() - shownFiles().size()); }

    void type(const QString& text) { model->setQuery(text); }
    void advance(double seconds) { sim->clock().advance(seconds); }

    // Answers the newest name search as the index does.
    void answerNames(const QStringList& paths, std::optional<FileNameSearch::DirectoryStatus> status = std::nullopt)
    {
        ASSERT_FALSE(index.searches.empty());
        index.searches.back().answer(page(paths, status));
    }
    // Starts the waiting content search and answers it.
    void answerContent(const QStringList& paths)
    {
        advance(0.08);
        ASSERT_FALSE(content.searches.empty());
        content.searches.back().answer(hits(paths));
    }

    SimHost::Scope sim;
    MemoryUserDefaults defaults;
    FakeFileIndex index;
    FakeContentIndex content;
    std::unique_ptr<FileSearchModel> model = makeModel();

    std::unique_ptr<FileSearchModel> makeModel(UserDefaults* store = nullptr)
    {
        auto made = std::make_unique<FileSearchModel>(index, content, store ? store : &defaults);
        made->setIsShown(true);
        return made;
    }
};
