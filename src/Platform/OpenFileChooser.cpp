#include "Platform/OpenFileChooser.h"

#include "Platform/DialogStartFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

OpenFileChooser::~OpenFileChooser() = default;

std::optional<QString> OpenFileChooser::chooseFile(const Options& options)
{
    std::optional<QString> path = run(options);
    if (!path || path->isEmpty() || !isOfType(*path, options.extensions)) return std::nullopt;
    return path;
}

bool OpenFileChooser::isOfType(const QString& path, const QStringList& extensions)
{
    if (extensions.isEmpty()) return true;
    const QString name = QFileInfo(path).fileName();
    for (const QString& extension : extensions) {
        const QString suffix = QLatin1Char('.') + extension;
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive)) return true;
    }
    return false;
}

std::optional<QString> DialogOpenFileChooser::run(const Options& options)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, true);
    if (!options.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, options.prompt);
    dialog.setWindowTitle(options.message);
    DialogStartFolder::apply(dialog, options.startingFolder);
    if (!options.extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& extension : options.extensions) patterns.append(QStringLiteral("*.") + extension);
        dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

std::optional<QString> ScriptedOpenFileChooser::run(const Options& options)
{
    m_requests.push_back(options);
    if (m_answers.empty()) return std::nullopt;
    std::optional<QString> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}
