#include "Platform/SaveChooser.h"

#include "Platform/DialogStartFolder.h"
#include "Platform/WindowLevel.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QWindow>

SaveChooser::~SaveChooser() = default;
SaveChooser::Pending::~Pending() = default;

std::optional<QString> SaveChooser::chooseSave(const Options& options)
{
    std::optional<QString> path = run(options);
    if (!path || path->isEmpty()) return std::nullopt;
    return withExtension(*path, options.extension);
}

QString SaveChooser::withExtension(const QString& path, const QString& extension)
{
    if (extension.isEmpty()) return path;
    const QString suffix = QLatin1Char('.') + extension;
    const QString name = QFileInfo(path).fileName();
    if (name.endsWith(suffix, Qt::CaseInsensitive) && name.size() > suffix.size()) return path;
    return path + suffix;
}

std::optional<QString> DialogSaveChooser::run(const Options& options)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!options.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, options.prompt);
    dialog.setWindowTitle(options.message);
    DialogStartFolder::apply(dialog, options.startingFolder);
    if (!options.extension.isEmpty()) {
        dialog.setNameFilter(QStringLiteral("*.") + options.extension);
        dialog.setDefaultSuffix(options.extension);
    }
    dialog.selectFile(options.proposedName);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

std::optional<QString> ScriptedSaveChooser::run(const Options& options)
{
    m_requests.push_back(options);
    if (m_answers.empty()) return std::nullopt;
    std::optional<QString> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

namespace {

// The dialog's window made before it is shown, to state its level on; not with winId(), which on
// a dialog with a parent makes every other child of the parent a native window of its own (that
// the parent then no longer paints).
class LevelledFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void makeWindow() { create(); }
};

class DialogPending final : public SaveChooser::Pending {
public:
    explicit DialogPending(QFileDialog* dialog) : m_dialog(dialog) { }
    void cancel() override
    {
        if (m_dialog) m_dialog->reject();
    }
    void bringToFront() override
    {
        if (!m_dialog) return;
        m_dialog->raise();
        m_dialog->activateWindow();
    }

private:
    QPointer<QFileDialog> m_dialog;
};

}  // namespace

std::shared_ptr<SaveChooser::Pending> DialogSaveChooser::begin(const Request& request, Completion completion)
{
    auto* dialog = new LevelledFileDialog(request.parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    DialogStartFolder::apply(*dialog, std::nullopt);
    if (!request.extension.isEmpty()) {
        dialog->setNameFilter(request.extension.toUpper() + QStringLiteral(" (*.") + request.extension + QLatin1Char(')'));
        dialog->setDefaultSuffix(request.extension);
    }
    dialog->selectFile(request.proposedName);
    dialog->setWindowModality(request.parent ? Qt::WindowModal : Qt::NonModal);
    if (request.level) {
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, *request.level > 0);
        dialog->makeWindow();
        if (QWindow* window = dialog->windowHandle()) WindowLevel::set(*window, *request.level);
    }
    auto done = std::make_shared<bool>(false);
    const QString extension = request.extension;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, done, extension, completion = std::move(completion)](int result) {
                         if (*done) return;
                         *done = true;
                         std::optional<QString> path;
                         const QStringList chosen = dialog->selectedFiles();
                         if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
                             path = withExtension(chosen.first(), extension);
                         if (completion) completion(path);
                     });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
    return std::make_shared<DialogPending>(dialog);
}

struct ScriptedSaveChooser::Open final : SaveChooser::Pending {
    ScriptedSaveChooser* owner = nullptr;
    QString extension;
    Completion completion;
    bool finished = false;
    void cancel() override { finishWith(std::nullopt); }
    void bringToFront() override { }
    void finishWith(std::optional<QString> path)
    {
        if (finished) return;
        finished = true;
        std::erase_if(owner->m_open, [this](const std::shared_ptr<Open>& o) { return o.get() == this; });
        if (path) path = withExtension(*path, extension);
        if (Completion c = std::move(completion)) c(path);
    }
};

std::shared_ptr<SaveChooser::Pending> ScriptedSaveChooser::begin(const Request& request, Completion completion)
{
    m_asked.push_back(request);
    auto open = std::make_shared<Open>();
    open->owner = this;
    open->extension = request.extension;
    open->completion = std::move(completion);
    m_open.push_back(open);
    return open;
}

int ScriptedSaveChooser::openCount() const { return int(m_open.size()); }

bool ScriptedSaveChooser::finish(std::optional<QString> path)
{
    if (m_open.empty()) return false;
    const std::shared_ptr<Open> open = m_open.front();
    open->finishWith(std::move(path));
    return true;
}
