#pragma once

#include "Updates/ReleaseInfo.h"

#include <QString>
#include <QWidget>

// The release notes of an update: the summary and the highlights in the interface language in a
// panel that scrolls beyond 220 points, and a link to the release's page.
class ReleaseNotesBox : public QWidget {
    Q_OBJECT
public:
    explicit ReleaseNotesBox(ReleaseInfo release, QWidget* parent = nullptr);

    // Inline Markdown (emphasis, strong, code, strikethrough, links) as rich text; every other
    // character, HTML included, stays literal text. Block syntax is not read.
    static QString markdown(const QString& text);
    // Opens a link of the notes: only http and https addresses open.
    static bool openLink(const QString& link);

    static constexpr int maxPanelHeight = 220;

private:
    ReleaseInfo m_release;
};
