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

void Alerts::begin(const Alert& alert, QWidget*, std::function<void(int)> completion)
{
    const int answer = run(alert);
    if (completion) completion(answer);
}

namespace {

// Fills a box with the alert's texts (plain text: they may hold anything) and buttons in order.
QList<QPushButton*> fillAlertBox(QMessageBox& box, const Alerts::Alert& alert)
{
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("好")} : alert.buttons;
    QList<QPushButton*> buttons;
    for (int i = 0; i < titles.size(); ++i) {
        QPushButton* button = box.addButton(titles[i], QMessageBox::ActionRole);
        if (alert.destructiveButton == i) {
            button->setObjectName(QStringLiteral("destructive"));
            button->setStyleSheet(QStringLiteral("color: #d70015;"));
        }
        buttons.append(button);
    }
    box.setDefaultButton(buttons.first());
    box.setEscapeButton(buttons.last());
    return buttons;
}

} // namespace

void DialogAlerts::begin(const Alert& alert, QWidget* parent, std::function<void(int)> completion)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QList<QPushButton*> buttons = fillAlertBox(*box, alert);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, alert, completion = std::move(completion)](int) {
        const int index = int(buttons.indexOf(static_cast<QPushButton*>(box->clickedButton())));
        if (completion) completion(index < 0 ? escapeAnswer(alert) : index);
    });
    box->open();
    box->raise();
    box->activateWindow();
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
