#include "Platform/Alerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

Alerts::~Alerts() = default;

int Alerts::escapeAnswer(const Alert& alert)
{
    return alert.buttons.isEmpty() ? 0 : int(alert.buttons.size()) - 1;
}

int DialogAlerts::run(const Alert& alert)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    box.setWindowModality(Qt::ApplicationModal);
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("好")} : alert.buttons;
    QList<QPushButton*> buttons;
    for (int i = 0; i < titles.size(); ++i) {
        // One role for all keeps the order given.
        QPushButton* button = box.addButton(titles[i], QMessageBox::ActionRole);
        if (alert.destructiveButton == i) {
            button->setObjectName(QStringLiteral("destructive"));
            button->setStyleSheet(QStringLiteral("color: #d70015;"));
        }
        buttons.append(button);
    }
    box.setDefaultButton(buttons.first());
    box.setEscapeButton(buttons.last());
    box.exec();
    const int index = int(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
    return index < 0 ? escapeAnswer(alert) : index;
}

int ScriptedAlerts::run(const Alert& alert)
{
    m_requests.push_back(alert);
    if (m_answers.empty()) return escapeAnswer(alert);
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}
