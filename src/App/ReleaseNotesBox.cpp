#include "App/ReleaseNotesBox.h"

#include "Platform/Workspace.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Updates/ReleaseNotes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString escapedNoteText(QStringView text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\n': out += QStringLiteral("<br>"); break;
        default: out += c;
        }
    }
    return out;
}

// Renders inline syntax; a marker without its closing partner stays literal.
QString renderInline(QStringView text, int depth)
{
    QString out;
    qsizetype i = 0;
    const auto closing = [&](QStringView marker, qsizetype from) { return text.indexOf(marker, from); };
    while (i < text.size()) {
        const QStringView rest = text.mid(i);
        if (depth < 8) {
            if (rest.startsWith(u'\\') && rest.size() > 1 && QStringLiteral("\\`*_~[]()").contains(rest[1])) {
                out += escapedNoteText(rest.mid(1, 1));
                i += 2;
                continue;
            }
            if (rest.startsWith(u'`')) {
                const qsizetype end = closing(u"`", i + 1);
                if (end > i + 1) {
                    out += QStringLiteral("<code>") + escapedNoteText(text.mid(i + 1, end - i - 1)) + QStringLiteral("</code>");
                    i = end + 1;
                    continue;
                }
            }
            for (const auto& [marker, tag] :
                 {std::pair{QStringView(u"**"), QStringLiteral("b")}, std::pair{QStringView(u"__"), QStringLiteral("b")},
                  std::pair{QStringView(u"~~"), QStringLiteral("s")}}) {
                if (!rest.startsWith(marker)) continue;
                const qsizetype end = closing(marker, i + 2);
                if (end > i + 2) {
                    out += u'<' + tag + u'>' + renderInline(text.mid(i + 2, end - i - 2), depth + 1) + QStringLiteral("</") + tag
                           + u'>';
                    i = end + 2;
                    goto next;
                }
            }
            if ((rest.startsWith(u'*') || rest.startsWith(u'_')) && rest.size() > 1 && !rest[1].isSpace()) {
                const qsizetype end = closing(rest.left(1), i + 1);
                if (end > i + 1) {
                    out += QStringLiteral("<i>") + renderInline(text.mid(i + 1, end - i - 1), depth + 1) + QStringLiteral("</i>");
                    i = end + 1;
                    continue;
                }
            }
            if (rest.startsWith(u'[')) {
                const qsizetype middle = closing(u"](", i + 1);
                const qsizetype end = middle > 0 ? closing(u")", middle + 2) : -1;
                if (middle > i && end > middle + 2) {
                    const QString target = text.mid(middle + 2, end - middle - 2).toString().trimmed();
                    out += QStringLiteral("<a href=\"") + escapedNoteText(target) + QStringLiteral("\">")
                           + renderInline(text.mid(i + 1, middle - i - 1), depth + 1) + QStringLiteral("</a>");
                    i = end + 1;
                    continue;
                }
            }
        }
        out += escapedNoteText(text.mid(i, 1));
        ++i;
    next:;
    }
    return out;
}

// The rounded panel behind the notes.
class NotesPanel : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.04);
        QColor stroke = palette().color(QPalette::WindowText);
        stroke.setAlphaF(0.08);
        QPainterPath path;
        path.addRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, fill);
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(path);
        QScrollArea::paintEvent(event);
    }
};

QLabel* noteLabel(const QString& markdownText, QWidget* parent)
{
    auto* label = new QLabel(ReleaseNotesBox::markdown(markdownText), parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) { ReleaseNotesBox::openLink(link); });
    return label;
}

}  // namespace

QString ReleaseNotesBox::markdown(const QString& text)
{
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + renderInline(text, 0) + QStringLiteral("</span>");
}

bool ReleaseNotesBox::openLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) return false;
    Workspace::current().open(url);
    return true;
}

ReleaseNotesBox::ReleaseNotesBox(ReleaseInfo release, QWidget* parent) : QWidget(parent), m_release(std::move(release))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    const bool chinese = AppLanguage::uiLocaleIdentifier().startsWith(QLatin1String("zh"));
    const QString summary = ReleaseNotes::summary(m_release.notes, chinese);
    const auto highlights = ReleaseNotes::highlights(m_release.notes, chinese);
    if (!summary.isEmpty() || !highlights.empty()) {
        auto* panel = new NotesPanel(this);
        panel->setObjectName(QStringLiteral("notesPanel"));
        panel->setFrameShape(QFrame::NoFrame);
        panel->setWidgetResizable(true);
        panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        auto* lines = new QVBoxLayout(content);
        lines->setContentsMargins(12, 12, 12, 12);
        lines->setSpacing(10);
        if (!summary.isEmpty()) lines->addWidget(noteLabel(summary, content));
        for (const auto& highlight : highlights) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* symbol = new QLabel(highlight.symbol.isEmpty() ? QStringLiteral("•") : highlight.symbol, content);
            symbol->setObjectName(QStringLiteral("highlightSymbol"));
            symbol->setFixedWidth(18);
            symbol->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
            row->addWidget(symbol, 0, Qt::AlignTop);
            row->addWidget(noteLabel(highlight.text, content), 1);
            lines->addLayout(row);
        }
        panel->setWidget(content);
        panel->viewport()->setAutoFillBackground(false);
        panel->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // The natural height up to the limit; the panel scrolls beyond.
        const int width = 460 - 44;
        content->setFixedWidth(width);
        content->adjustSize();
        const int natural = content->heightForWidth(width) > 0 ? content->heightForWidth(width) : content->sizeHint().height();
        panel->setFixedHeight(std::min(natural, maxPanelHeight));
        panel->setVerticalScrollBarPolicy(natural > maxPanelHeight ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        column->addWidget(panel);
    }

    auto* link = new StyledButton(HoverLinkStyle{palette().color(QPalette::Link)}, L("查看完整更新说明"), this);
    link->setObjectName(QStringLiteral("releasePageLink"));
    linkCursor(link);
    const QUrl page = m_release.pageURL;
    connect(link, &QAbstractButton::clicked, this, [page] { Workspace::current().open(page); });
    column->addWidget(link, 0, Qt::AlignLeft);
}
