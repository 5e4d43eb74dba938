#pragma once

#include "Base/ObserverList.h"
#include "FileSearch/Panel/FileSearchCard.h"

#include <QString>

#include <vector>

class ActivitySpinner;
class ContentIndexing;
class FileIndexing;
class FileSearchModel;
class QLabel;

// The message in place of the result list: searching, building the index, a query too short for
// a content search, a folder that cannot be read, nothing found. In the compact panel it is a
// card `statusHeight` high; in the expanded panel it lies flat and takes all the height.
class FileSearchEmptyStatus : public FileSearchCard {
    Q_OBJECT
public:
    struct Message {
        bool spinner = false;
        QString symbol;  // empty with a spinner
        QString text;
        bool operator==(const Message&) const = default;
    };

    FileSearchEmptyStatus(FileSearchModel& model, FileIndexing& index, ContentIndexing& contentIndex, double statusHeight = 56,
                          QWidget* parent = nullptr);

    // The first message whose condition holds, from the model and the two indexes as they are now.
    static Message message(const FileSearchModel& model, FileIndexing& index, ContentIndexing& contentIndex);

    const Message& shown() const { return m_shown; }
    // Reads the model again (also done by itself after each change it observes).
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();
    void fitText();

    FileSearchModel& m_model;
    FileIndexing& m_index;
    ContentIndexing& m_contentIndex;
    double m_statusHeight;
    Message m_shown;
    bool m_refreshScheduled = false;
    ActivitySpinner* m_spinner;
    QLabel* m_symbol;
    QLabel* m_text;
    std::vector<Subscription> m_subscriptions;
};
