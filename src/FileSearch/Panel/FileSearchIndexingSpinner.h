#pragma once

#include "Base/ObserverList.h"
#include "Shared/UI/ActivitySpinner.h"

class FileIndexing;

// The small spinner beside the search field while the file-name index runs a full scan. The input
// row decides whether it has a place at all (`setPlaced`); it turns only while the index scans.
class FileSearchIndexingSpinner : public ActivitySpinner {
    Q_OBJECT
public:
    explicit FileSearchIndexingSpinner(FileIndexing& index, QWidget* parent = nullptr);

    void setPlaced(bool placed);
    bool isPlaced() const { return m_placed; }
    bool isIndexing() const { return m_indexing; }

private:
    void apply();

    bool m_placed = true;
    bool m_indexing = false;
    Subscription m_subscription;
};
