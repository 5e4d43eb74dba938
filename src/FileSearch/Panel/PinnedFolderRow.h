#pragma once

#include "FileSearch/Panel/DialogFolderSource.h"
#include "FileSearch/Panel/FileSearchRowStyle.h"

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>

class FileSearchElidedLabel;
class HoverReader;
class QLabel;

// The row of a pinned folder, of a folder offered beside a file dialog, or of a Finder window:
// the folder symbol, the name over its parent folder (or the Finder's state while the window's
// folder is unknown), and at the trailing end a pin or where the row comes from. A click anywhere
// runs `open`.
class PinnedFolderRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Fields {
        QString name;
        std::optional<QString> path;
        std::optional<DialogFolderSource> source;
        bool finderAccessDenied = false;
        bool selected = false;
        bool expanded = false;
        bool operator==(const Fields&) const = default;
    };

    explicit PinnedFolderRow(QWidget* parent = nullptr);

    void setFields(const Fields& fields, std::function<void()> open);
    const Fields& fields() const { return m_fields; }
    FileSearchRowStyle rowStyle() const;

    // What the row shows (tests): the line under the name and the trailing caption ("" for the pin).
    QString detailText() const;
    QString trailingText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fields m_fields;
    std::function<void()> m_open;
    HoverReader* m_hover;
    QLabel* m_symbol;
    FileSearchElidedLabel* m_name;
    FileSearchElidedLabel* m_detail;
    QLabel* m_pin;
    QLabel* m_source;
};
