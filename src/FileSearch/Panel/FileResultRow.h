#pragma once

#include "Base/Geometry.h"
#include "FileSearch/Panel/FileAction.h"
#include "FileSearch/Panel/FileRowButton.h"
#include "FileSearch/Panel/FileSearchRowStyle.h"
#include "FileSearch/Query/FileSearchResult.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class ContextMenuArea;
class FileSearchModel;
class HoverReader;
class QMimeData;
class StyledButton;

// Which metadata columns a result row shows at its trailing end.
enum class FileResultColumns { none, folder, folderAndDate, all };

// The frames of the row buttons on screen, by row path and button (window coordinates).
using RowButtonFrames = std::unordered_map<FileRowButton::Slot, Rect>;

// The real icon of one row, asked for once per path. An answer that arrives after the row moved on
// to another path is dropped.
class FileIconLoader : public QObject {
    Q_OBJECT
public:
    using LoadIcon = std::function<void(const QString& path, std::function<void(const QImage&)> completion)>;

    const std::optional<QImage>& image() const { return m_image; }
    const std::optional<QString>& loadedPath() const { return m_loadedPath; }
    // Takes the icon from the model's cache, or asks `loadIcon` for it; nothing when it stands or
    // is on its way for this path already.
    void ensureLoaded(FileSearchModel& model, const FileSearchResult& result, const LoadIcon& loadIcon);

Q_SIGNALS:
    void imageChanged();

private:
    std::optional<QImage> m_image;
    std::optional<QString> m_loadedPath;
};

// One file or folder result of the search panel's list: its icon, its name (matched terms
// emphasised, or the "同音" badge), its folder or the snippet of matching text, the metadata
// columns in the expanded panel and, in the compact panel, the three row buttons while hovered,
// selected or armed. Names, folders and snippets are drawn as plain text; emphasis is formats on
// that text. The list reuses a row for other results: setFields replaces everything it shows.
//
// The static helpers give every row the same texts: the folder for display, the emphasis, the
// date and size of the columns.
class FileResultRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double folderColumnWidth = 178;
    static constexpr double dateColumnWidth = 132;
    static constexpr double sizeColumnWidth = 70;

    struct Fields {
        FileSearchResult result;
        bool isSelected = false;
        bool confirmingDelete = false;
        bool expanded = false;
        bool inFileDialog = false;
        std::optional<QString> distinctFolder;
        QStringList nameHighlightTerms;
        QStringList folderHighlightTerms;
        QStringList contentHighlightTerms;
        bool compact = false;
        FileResultColumns columns = FileResultColumns::none;
        bool operator==(const Fields&) const = default;
    };

    // What the row asks of the panel beyond the model's own members: the gestures the list attaches
    // and the operations that come with the controller.
    struct Hooks {
        // The open action (a click in the compact panel, a double click) with the click's modifiers.
        std::function<void(Qt::KeyboardModifiers)> open;
        std::function<void()> select;  // a single click in the expanded panel
        std::function<std::unique_ptr<QMenu>()> menu;
        std::function<void(const FileSearchResult&, int clickCount)> deleteTapped;
        FileIconLoader::LoadIcon loadIcon;
        // Each new set of button frames, while the list records them.
        std::function<void(const QString& path, const RowButtonFrames&)> reportFrames;
    };

    FileResultRow(FileSearchModel& model, QWidget* parent = nullptr);
    ~FileResultRow() override;

    FileSearchModel& model;

    void setFields(const Fields& fields);
    void setHooks(Hooks hooks);

    // Laid-out lines kept by what they were made from, for the rows of one list: a row that
    // scrolls back into view, or shows a line another row showed (a folder), lays out nothing.
    class SharedLines;
    static std::shared_ptr<SharedLines> makeSharedLines();
    void setSharedLines(std::shared_ptr<SharedLines> lines) { m_sharedLines = std::move(lines); }
    const Fields& fields() const { return m_fields; }
    FileSearchRowStyle rowStyle() const;
    bool isHovering() const;
    FileIconLoader& iconLoader() { return m_loader; }

    // MARK: What the row shows (tests and screenshots)

    // distinctFolder, else fullFolder.
    QString folderText() const;
    bool showsButtons() const;
    bool showsBadge() const { return !m_fields.result.snippet && m_fields.result.isHomophone; }
    // The buttons as built now (empty until first shown): reveal, copy, delete.
    QList<StyledButton*> buttons() const;
    // The tool tip for the current hover state; empty when none.
    QString toolTipText() const;
    // The icon drawn now.
    QImage shownIcon() const;

    // MARK: Texts shared by every row

    // The folder of `path` for display: "~" for the home folder, "~/…" inside it, otherwise the
    // parent folder as it stands ("/" for an entry at the top).
    static QString fullFolder(const QString& path);
    static QString fullFolder(const QString& path, const QString& home);

    // The emphasis of `terms` in `text`: every occurrence of each non-empty term, found without
    // regard to case, semibold at `size` in the accent colour (expanded) or the primary colour.
    // Terms apply independently; ranges are on `text` itself, so a term whose case-folded form has
    // another length never shifts the emphasis.
    static QList<QTextLayout::FormatRange> highlighted(const QString& text, const QStringList& terms, double size,
                                                       const QColor& colour);

    // The modification date and time in the interface locale, short styles. One formatter is kept
    // and made again only when the interface locale's identifier changes.
    static QString formatModified(double secondsSince1970);
    // How many times the date formatter was made (tests).
    static int dateFormatterBuilds();

    // A byte count in binary units; "—" when unknown.
    static QString sizeText(const std::optional<std::int64_t>& bytes);
    // A date text or "—" when unknown.
    static QString modifiedText(const std::optional<double>& secondsSince1970);

    // The drag payload of a result: its file URL (a directory URL for a folder) as a URI list.
    static QUrl dragURL(const FileSearchResult& result);
    static std::unique_ptr<QMimeData> dragData(const FileSearchResult& result);

    QSize sizeHint() const override;

    struct LineCache;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hoveringChanged(bool hovering);
    void refreshButtons();
    // Whether the file at `path` can be moved to the Trash by this user (its folder is writable).
    static bool canMoveToTrash(const QString& path);
    void buildButtons();
    void placeButtons();
    void reportButtonFrames();
    void forgetButtonFrames();
    void refreshToolTip();
    void buttonClicked(FileRowButton button);
    int textRight() const;

    Fields m_fields;
    Hooks m_hooks;
    HoverReader* m_hover;
    ContextMenuArea* m_menuArea;
    FileIconLoader m_loader;
    QWidget* m_buttonBox = nullptr;
    StyledButton* m_reveal = nullptr;
    StyledButton* m_copy = nullptr;
    StyledButton* m_delete = nullptr;
    std::optional<QPoint> m_pressAt;
    bool m_dragging = false;
    std::unique_ptr<std::array<LineCache, 7>> m_lines;  // name, folder, snippet, badge, size, date, folder column
    std::shared_ptr<SharedLines> m_sharedLines;
    QPixmap m_iconPixmap;
    qint64 m_iconKey = 0;
    int m_deleteClickCount = 1;
};
