#include "FileSearch/Panel/FileSearchIndexingSpinner.h"

#include "FileSearch/Index/FileIndexing.h"

FileSearchIndexingSpinner::FileSearchIndexingSpinner(FileIndexing& index, QWidget* parent) : ActivitySpinner(Size::small, parent)
{
    m_subscription = index.isIndexing().subscribe([this](bool indexing) {
        m_indexing = indexing;
        apply();
    });
}

void FileSearchIndexingSpinner::setPlaced(bool placed)
{
    m_placed = placed;
    apply();
}

void FileSearchIndexingSpinner::apply()
{
    const bool shown = m_placed && m_indexing;
    if (shown != !isHidden()) setVisible(shown);
}
