#include "Platform/Alerts.h"

#include "Base/SerialQueue.h"
#include "Platform/WindowLevel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <atomic>
#include <functional>

Alerts::~Alerts() = default;
Alerts::Handle::~Handle() = default;

int Alerts::escapeAnswer(const Alert& alert)
{
    if (alert.cancelButton && *alert.cancelButton >= 0 && *alert.cancelButton < alert.buttons.size()) return *alert.cancelButton;
    return alert.buttons.isEmpty() ? 0 : int(alert.buttons.size()) - 1;
}

QStringList Alerts::initialTexts(const Alert& alert)
{
    QStringList texts;
    for (const Field& field : alert.fields) texts.append(field.text);
    return texts;
}

namespace {

// A dialog whose window can be made before it is shown, to state its level on. QWidget::winId()
// would make it too, but on a widget with a parent it also turns every other child of the parent
// (the search panel's content) into a native window of its own, which the parent's backing store
// then no longer paints or resizes: the panel keeps a stale picture and ignores typing.
template <typename Dialog>
class LevelledDialog final : public Dialog {
public:
    using Dialog::Dialog;
    void makeWindow() { this->create(); }
};

QStringList buttonTitles(const Alerts::Alert& alert)
{
    return alert.buttons.isEmpty() ? QStringList{QStringLiteral("好")} : alert.buttons;
}

void markDestructive(QPushButton* button)
{
    button->setObjectName(QStringLiteral("destructive"));
    button->setStyleSheet(QStringLiteral("color: #d70015;"));
}

// The alert's window: a message box, or a dialog of its own when there are fields. The answer is
// read from it once it has finished.
class AlertWindow {
public:
    AlertWindow(const Alerts::Alert& alert, QWidget* parent) : m_alert(alert)
    {
        QWidget* owner = parent ? parent : QApplication::activeWindow();
        if (alert.fields.empty())
            buildBox(owner);
        else
            buildDialog(owner);
        m_dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        if (alert.level) {
            m_dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            m_makeWindow();  // the window, on which the level is stated
            if (QWindow* window = m_dialog->windowHandle()) WindowLevel::set(*window, *alert.level);
        }
    }

    QDialog* dialog() const { return m_dialog; }

    Alerts::Answer answer() const
    {
        Alerts::Answer answer;
        answer.button = m_chosen.value_or(Alerts::escapeAnswer(m_alert));
        for (const QPointer<QLineEdit>& field : m_fields) answer.fields.append(field ? field->text() : QString());
        return answer;
    }

private:
    void buildBox(QWidget* owner)
    {
        auto* box = new LevelledDialog<QMessageBox>(owner);
        m_makeWindow = [box] { box->makeWindow(); };
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        box->setIcon(QMessageBox::Warning);
        box->setTextFormat(Qt::PlainText);
        box->setText(m_alert.message);
        box->setInformativeText(m_alert.informativeText);
        if (!m_alert.accessoryText.isEmpty()) box->setDetailedText(m_alert.accessoryText);
        const QStringList titles = buttonTitles(m_alert);
        QList<QPushButton*> buttons;
        for (int i = 0; i < titles.size(); ++i) {
            // One role for all keeps the order given.
            QPushButton* button = box->addButton(titles[i], QMessageBox::ActionRole);
            if (m_alert.destructiveButton == i) markDestructive(button);
            buttons.append(button);
        }
        box->setDefaultButton(buttons.first());
        box->setEscapeButton(buttons.value(Alerts::escapeAnswer(m_alert), buttons.last()));
        QObject::connect(box, &QMessageBox::buttonClicked, box, [this, buttons](QAbstractButton* clicked) {
            const int index = int(buttons.indexOf(static_cast<QPushButton*>(clicked)));
            if (index >= 0) m_chosen = index;
        });
        m_dialog = box;
    }

    void buildDialog(QWidget* owner)
    {
        auto* dialog = new LevelledDialog<QDialog>(owner);
        m_makeWindow = [dialog] { dialog->makeWindow(); };
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(dialog);
        auto* message = new QLabel(m_alert.message, dialog);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        layout->addWidget(message);
        if (!m_alert.informativeText.isEmpty()) {
            auto* informative = new QLabel(m_alert.informativeText, dialog);
            informative->setObjectName(QStringLiteral("informativeText"));
            informative->setTextFormat(Qt::PlainText);
            informative->setWordWrap(true);
            layout->addWidget(informative);
        }
        auto* fields = new QVBoxLayout;
        fields->setSpacing(8);
        for (const Alerts::Field& wanted : m_alert.fields) {
            auto* field = new QLineEdit(wanted.text, dialog);
            field->setPlaceholderText(wanted.placeholder);
            field->setAccessibleName(wanted.placeholder);
            field->setFixedWidth(int(wanted.width));
            fields->addWidget(field);
            m_fields.append(field);
        }
        layout->addLayout(fields);
        if (!m_alert.accessoryText.isEmpty()) {
            auto* accessory = new QLabel(m_alert.accessoryText, dialog);
            accessory->setTextFormat(Qt::PlainText);
            accessory->setWordWrap(true);
            layout->addWidget(accessory);
        }
        auto* row = new QHBoxLayout;
        row->addStretch();
        const QStringList titles = buttonTitles(m_alert);
        for (int i = 0; i < titles.size(); ++i) {
            auto* button = new QPushButton(titles[i], dialog);
            button->setAutoDefault(false);
            if (i == 0) button->setDefault(true);
            if (m_alert.destructiveButton == i) markDestructive(button);
            QObject::connect(button, &QPushButton::clicked, dialog, [this, dialog, i] {
                m_chosen = i;
                dialog->done(QDialog::Accepted);
            });
            row->addWidget(button);
        }
        layout->addLayout(row);
        if (!m_fields.isEmpty()) {
            m_fields.first()->setFocus();
            for (qsizetype i = 0; i + 1 < m_fields.size(); ++i) QWidget::setTabOrder(m_fields[i], m_fields[i + 1]);
        }
        m_dialog = dialog;
    }

    Alerts::Alert m_alert;
    QDialog* m_dialog = nullptr;
    std::function<void()> m_makeWindow;
    QList<QPointer<QLineEdit>> m_fields;
    std::optional<int> m_chosen;
};

class DialogHandle final : public Alerts::Handle {
public:
    explicit DialogHandle(std::unique_ptr<AlertWindow> window) : m_window(std::move(window)) { }
    ~DialogHandle() override
    {
        if (m_window && m_window->dialog()) m_window->dialog()->deleteLater();
    }
    void cancel() override
    {
        m_cancelled = true;
        if (m_window && m_window->dialog()) m_window->dialog()->reject();
    }
    bool cancelled() const { return m_cancelled; }
    AlertWindow* window() const { return m_window.get(); }

private:
    std::unique_ptr<AlertWindow> m_window;
    bool m_cancelled = false;
};

class ScriptedHandle final : public Alerts::Handle {
public:
    void cancel() override { cancelled->store(true); }
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

Alerts::Answer DialogAlerts::run(const Alert& alert, QWidget* parent)
{
    AlertWindow window(alert, parent);
    std::unique_ptr<QDialog> owned(window.dialog());
    owned->exec();
    return window.answer();
}

std::shared_ptr<Alerts::Handle> DialogAlerts::begin(const Alert& alert, QWidget* parent, std::function<void(Answer)> completion)
{
    auto handle = std::make_shared<DialogHandle>(std::make_unique<AlertWindow>(alert, parent));
    QDialog* dialog = handle->window()->dialog();
    std::weak_ptr<DialogHandle> weak = handle;
    QObject::connect(dialog, &QDialog::finished, dialog, [weak, completion = std::move(completion)](int) {
        const std::shared_ptr<DialogHandle> self = weak.lock();
        if (!self || self->cancelled()) return;
        completion(self->window()->answer());
    });
    dialog->open();
    return handle;
}

Alerts::Answer ScriptedAlerts::run(const Alert& alert, QWidget* parent)
{
    m_requests.push_back(alert);
    m_parents.push_back(parent);
    Answer answer{escapeAnswer(alert), initialTexts(alert)};
    if (m_answers.empty()) return answer;
    const Queued queued = m_answers.front();
    m_answers.pop_front();
    answer.button = queued.index;
    if (queued.fields) answer.fields = *queued.fields;
    return answer;
}

std::shared_ptr<Alerts::Handle> ScriptedAlerts::begin(const Alert& alert, QWidget* parent, std::function<void(Answer)> completion)
{
    auto handle = std::make_shared<ScriptedHandle>();
    const Answer answer = run(alert, parent);
    MainQueue::async([cancelled = handle->cancelled, answer, completion = std::move(completion)] {
        if (!cancelled->load()) completion(answer);
    });
    return handle;
}
