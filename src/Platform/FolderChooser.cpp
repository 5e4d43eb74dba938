#include "Platform/FolderChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>

FolderChooser::~FolderChooser() = default;

std::optional<QString> DialogFolderChooser::chooseFolder(const QString& prompt, const QString& message)
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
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
    m_requests.push_back({prompt, message});
    if (m_answers.empty()) return std::nullopt;
    std::optional<QString> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}
