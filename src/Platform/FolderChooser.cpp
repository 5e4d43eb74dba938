#include "Platform/FolderChooser.h"

#include "Platform/DialogStartFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>

FolderChooser::~FolderChooser() = default;

std::optional<QString> FolderChooser::chooseFolder(const Options& options)
{
    return chooseFolder(options.prompt, options.message);
}

std::optional<QString> DialogFolderChooser::chooseFolder(const QString& prompt, const QString& message)
{
    return chooseFolder(Options{prompt, message, std::nullopt, true});
}

std::optional<QString> DialogFolderChooser::chooseFolder(const Options& options)
{
    const QString& prompt = options.prompt;
    const QString& message = options.message;
    // Modal over the window in front (the settings window when a settings page asks).
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Qt's own dialog: the platform's may not honour the no-new-folder flag.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, !options.canCreateFolders);
    DialogStartFolder::apply(dialog, options.startingFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setWindowTitle(message);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

std::optional<QString> ScriptedFolderChooser::chooseFolder(const QString& prompt, const QString& message)
{
    return chooseFolder(Options{prompt, message, std::nullopt, true});
}

std::optional<QString> ScriptedFolderChooser::chooseFolder(const Options& options)
{
    m_requests.push_back({options.prompt, options.message, options.startingFolder, options.canCreateFolders});
    if (m_answers.empty()) return std::nullopt;
    std::optional<QString> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}
