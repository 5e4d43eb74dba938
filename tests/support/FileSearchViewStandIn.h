#pragma once

#include "Base/ObserverList.h"
#include "Base/SerialQueue.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchWindowGrip.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

// A plain root view for the search panel in tests that drive the panel's window and controller
// without the full view: a rounded card with the grip and one search field bound to the model's
// query; it takes the keyboard on each new focus token. It fills the panel and never sizes it.
class FileSearchViewStandIn final : public QWidget {
public:
    explicit FileSearchViewStandIn(FileSearchModel& model, QWidget* parent = nullptr);
    ~FileSearchViewStandIn() override;

    QLineEdit& searchField() { return *m_field; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FileSearchModel& m_model;
    QLineEdit* m_field;
    std::vector<Subscription> m_subscriptions;
};

inline FileSearchViewStandIn::FileSearchViewStandIn(FileSearchModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("FileSearchViewStandIn"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 12);
    layout->setSpacing(0);
    auto* gripRow = new QHBoxLayout;
    gripRow->addStretch();
    gripRow->addWidget(new FileSearchWindowGrip(
        12, [&model] { model.toggleExpanded(); }, this));
    gripRow->addStretch();
    layout->addLayout(gripRow);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("搜索文件"));
    QFont font = m_field->font();
    font.setPointSizeF(18);
    m_field->setFont(font);
    m_field->setMinimumHeight(32);
    layout->addWidget(m_field);
    layout->addStretch();

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != m_model.query()) m_model.setQuery(text);
    });
    m_subscriptions.push_back(model.subscribeQuery([this](const QString& query) {
        if (m_field->text() != query) m_field->setText(query);
    }));
    m_subscriptions.push_back(model.focusToken.subscribe([this](int) {
        MainQueue::async([field = QPointer<QLineEdit>(m_field)] {
            if (field && !field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
        });
    }));
}

inline FileSearchViewStandIn::~FileSearchViewStandIn() = default;

inline void FileSearchViewStandIn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!window()->testAttribute(Qt::WA_TranslucentBackground)) painter.fillRect(rect(), palette().color(QPalette::Window));
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    painter.fillPath(card, palette().color(QPalette::Window));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.13f);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(card);
}
