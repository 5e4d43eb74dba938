#pragma once

#include "Platform/Cursors.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// The pointers of the X cursor theme in use, read from the theme's Xcursor files (no X
// server needed). Hiding sets a blank application override cursor: the capture canvas covers the
// whole screen, so that is the system pointer for the user. Main thread.
class CursorThemeCursors final : public Cursors {
public:
    struct Options {
        // Folders that hold themes, searched in order.
        QStringList searchPath;
        QString theme = QStringLiteral("default");
        // The configured cursor size in pixels at 1×.
        int size = 24;
    };
    // The X cursor search path (XCURSOR_PATH, else the usual icon folders); the theme from
    // XCURSOR_THEME, else the X resource Xcursor.theme, else "default"; the size from XCURSOR_SIZE,
    // else Xcursor.size, else 24.
    static Options fromEnvironment();

    explicit CursorThemeCursors(Options options);
    // Options read on first use (the X resources need a connection to the display).
    explicit CursorThemeCursors(std::function<Options()> options);

    std::optional<Image> image(Shape shape) const override;
    void hide() override;
    void unhide() override;
    bool isHidden() const override { return m_hidden > 0; }

    // The X cursor names tried for `shape`, in order.
    static QStringList names(Shape shape);
    // The file of cursor `name` in the theme or a theme it inherits, or an empty text.
    QString file(const QString& name) const;

    // One picture of an Xcursor file.
    struct XcursorPicture {
        quint32 nominal = 0;
        QImage bitmap;
        quint32 xhot = 0, yhot = 0;
    };
    static constexpr qint64 xcursorFileLimit = 16 * 1024 * 1024;
    // The pictures of an Xcursor file (the first frame of each nominal size of an animated one);
    // empty when the file is not one. Bounds are checked against the data: theme files come from
    // folders anyone may write to.
    static std::vector<XcursorPicture> parseXcursor(const QByteArray& data);
    // The same of the file at `path`, read through the bounded reader (a FIFO, a device or a file
    // above xcursorFileLimit gives nothing).
    static std::vector<XcursorPicture> readXcursorFile(const QString& path);

private:
    QString fileInTheme(const QString& theme, const QString& name, int depth) const;

    const Options& options() const;

    mutable std::optional<Options> m_options;
    std::function<Options()> m_makeOptions;
    mutable std::map<Shape, std::optional<Image>> m_cache;
    int m_hidden = 0;
};
