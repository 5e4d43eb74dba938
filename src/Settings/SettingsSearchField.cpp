#include "Settings/SettingsSearchField.h"

#include "Base/SerialQueue.h"
#include "Shared/Localization.h"
#include "Shared/UI/SettingsSelection.h"
#include "Shared/UI/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPointer<SettingsSearchField>& newestSearchField()
{
    static QPointer<SettingsSearchField> field;
    return field;
}

}  // namespace

SettingsSearchField::SettingsSearchField(SettingsSelection& selection, bool warm, std::function<void()> onSubmit, QWidget* parent)
    : SearchFieldView(SearchField{}, parent), m_selection(selection), m_warm(warm), m_onSubmit(std::move(onSubmit))
{
    setObjectName(QStringLiteral("SettingsSearchField"));
    setFixedHeight(int(fieldHeight));
    setFont(Theme::systemFont(14));
    setTextMargins(8, 0, 8, 0);
    coordinator().lastSyncedText = selection.query.value();
    coordinator().lastFocusToken = 0;  // the field takes the focus only when asked (Command-F)
    newestSearchField() = this;
    render();
    // The subscriber hears a new query before it is stored: render once it is.
    m_query = selection.query.subscribe([this](const QString&) {
        MainQueue::async([self = QPointer<SettingsSearchField>(this)] {
            if (self) self->render();
        });
    });
}

SettingsSearchField::~SettingsSearchField() = default;

SettingsSearchField* SettingsSearchField::current() { return newestSearchField().data(); }

SearchField SettingsSearchField::description() const
{
    SearchField d;
    SettingsSelection* selection = &m_selection;
    d.text = [selection] { return selection->query.value(); };
    d.setText = [selection](const QString& text) {
        if (selection->query.value() != text) selection->query.set(text);
    };
    d.placeholder = L("搜索设置");
    d.fontSize = 14;
    d.onSubmit = m_onSubmit;
    d.onCancel = [selection] { selection->query.set(QString()); };
    return d;
}

void SettingsSearchField::render() { update(description()); }

void SettingsSearchField::setWarm(bool warm)
{
    if (m_warm == warm) return;
    m_warm = warm;
    QWidget::update();
}

void SettingsSearchField::paintEvent(QPaintEvent* event)
{
    if (!m_warm) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(path, palette().color(QPalette::Base));
        painter.setPen(QPen(Theme::secondaryLabel(palette()).lighter(150), 1));
        painter.drawPath(path);
    }
    SearchFieldView::paintEvent(event);
}
