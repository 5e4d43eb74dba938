#pragma once

#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "FileSearch/Index/ContentIndexLink.h"
#include "FileSearch/Query/FileSearchMetadata.h"
#include "FileSearch/Query/FileSearchOptions.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the search panel uses of the content index, beside what the file-name index tells it
// (ContentIndexLink), so that the panel hands one object to both. The content index implements it;
// the panel's tests give it a fake.
class ContentIndexing : public ContentIndexLink {
public:
    // One document whose text matched, in the index's ranking order.
    struct Hit {
        QString path;
        QString snippet;
        std::optional<FileSearchMetadata> metadata;
        bool operator==(const Hit&) const = default;
    };
    using SearchCompletion = std::function<void(std::vector<Hit>)>;

    // Service control, on the main thread.
    virtual void start() = 0;
    virtual void stop(bool deleteData) = 0;
    virtual void forgetTextlessPDFs() = 0;

    // Published on the main thread: the documents still waiting to be read.
    virtual Published<int>& pendingCount() = 0;
    // Published on the main thread: the documents whose text is stored, and the size in bytes of
    // the database file with its write-ahead log.
    virtual Published<int>& documentCount() = 0;
    virtual Published<qint64>& diskSize() = 0;
    // Fires on the main thread when the stored document texts have changed.
    virtual ObserverList<>& resultsDidChange() = 0;

    // Whether a text is long enough to search the contents for: a CJK character (kana, ideographs,
    // Hangul syllables) counts 2, any other letter, mark or number 1, everything else 0; true once the
    // count exceeds 2.
    static bool qualifies(const QString& text);

    // The hits for the query text, at most `limit`, below the folder `within` when given. The
    // completion runs at once with nothing when the text gives nothing to match or the limit is
    // below 1; otherwise on the main thread, and never once `cancelled` was set.
    virtual void search(const QString& text, int limit, const std::optional<QString>& within, const FileSearchOptions& options,
                        Locked<bool> cancelled, SearchCompletion completion)
        = 0;
};
