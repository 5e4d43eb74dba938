#include "FileSearch/Panel/ScopePicker.h"

#include "Shared/Localization.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QString scopeSymbol(FileSearchScope scope)
{
    switch (scope.value()) {
    case FileSearchScope::all: return QStringLiteral("square.grid.2x2");
    case FileSearchScope::files: return QStringLiteral("folder");
    case FileSearchScope::contents: return QStringLiteral("text.alignleft");
    case FileSearchScope::system: return QStringLiteral("gearshape");
    }
    return {};
}

constexpr double scopeSymbolSize = 14;

}  // namespace

// One scope: its label over a faint rounded fill while hovered, the accent underline while
// selected. The whole rectangle takes clicks.
class ScopePicker::ScopeButton : public QAbstractButton {
public:
    ScopeButton(FileSearchScope scope, QWidget* parent) : QAbstractButton(parent), scope(scope), hover(new HoverReader(this))
    {
        setFont(Theme::systemFont(13, QFont::Medium));
        setFocusPolicy(Qt::NoFocus);
        setCheckable(true);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(hover, &HoverReader::amountChanged, this, qOverload<>(&QWidget::update));
    }

    void setLabel(const Label& label, const QString& title, bool selected)
    {
        const bool changed = !(label == m_label);
        m_label = label;
        setText(label.text);
        setChecked(selected);
        setToolTip(title.toHtmlEscaped());
        setAccessibleName(title);
        // A new selection repaints through setChecked; the rest only when the label changed.
        if (changed) {
            updateGeometry();
            update();
        }
    }

    QSize sizeHint() const override
    {
        int width = 0;
        if (!m_label.symbol.isEmpty())
            width = int(scopeSymbolSize);
        else
            width = QFontMetrics(font()).horizontalAdvance(m_label.text);
        return {std::max(28, width + 2 * m_label.padding), 28};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    const FileSearchScope scope;
    HoverReader* const hover;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Theme::primaryLabel(palette());
        if (hover->amount() > 0) {
            QColor fill = primary;
            fill.setAlphaF(float(0.07 * hover->amount()));
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            p.fillPath(path, fill);
        }
        const QColor colour = isChecked() || hover->isHovering() ? primary : Theme::secondaryLabel(palette());
        if (!m_label.symbol.isEmpty()) {
            const QImage image = Symbol::image(m_label.symbol, scopeSymbolSize, QFont::Medium, colour, devicePixelRatioF());
            const QSizeF size(scopeSymbolSize, scopeSymbolSize);
            p.drawImage(QRectF(QPointF(rect().center()) - QPointF(size.width() / 2 - 0.5, size.height() / 2 - 0.5), size), image);
        } else {
            p.setPen(colour);
            p.setFont(font());
            p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label.text);
        }
        if (isChecked()) {
            const QRectF bar(width() / 2.0 - 7, height() - 2, 14, 2);
            QPainterPath capsule;
            capsule.addRoundedRect(bar, 1, 1);
            p.fillPath(capsule, Theme::tint(Theme::Tint::accent, palette()));
        }
    }
    // The selection follows the model, never the click itself.
    void nextCheckState() override { }

private:
    Label m_label;
};

ScopePicker::ScopePicker(QWidget* parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(L("搜索范围"));
}

ScopePicker::Label ScopePicker::label(FileSearchScope scope, const QString& title) const
{
    switch (m_presentation) {
    case Presentation::fullTitles: return {title, {}, 9};
    case Presentation::shortTitles: return {scope == FileSearchScope::files ? L("文件") : title, {}, 7};
    case Presentation::icons: return {{}, scopeSymbol(scope), 0};
    }
    return {};
}

void ScopePicker::update(FileSearchScope selection, std::vector<FileSearchScope> scopes, bool inFolder, Presentation presentation,
                         std::function<void(FileSearchScope)> choose)
{
    m_selection = selection;
    m_inFolder = inFolder;
    m_presentation = presentation;
    m_choose = std::move(choose);
    if (scopes != m_scopes) {
        for (ScopeButton* button : m_buttons) delete button;
        m_buttons.clear();
        m_scopes = std::move(scopes);
        for (FileSearchScope scope : m_scopes) {
            auto* button = new ScopeButton(scope, this);
            connect(button, &QAbstractButton::clicked, this, [this, scope] {
                if (m_choose) m_choose(scope);
            });
            m_row->addWidget(button);
            m_buttons.push_back(button);
        }
    }
    for (ScopeButton* button : m_buttons) {
        const QString title = button->scope.title(m_inFolder);
        button->setLabel(label(button->scope, title), title, button->scope == m_selection);
    }
    updateGeometry();
}

QAbstractButton* ScopePicker::button(FileSearchScope scope) const
{
    for (ScopeButton* button : m_buttons)
        if (button->scope == scope) return button;
    return nullptr;
}
