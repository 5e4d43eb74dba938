#include "Platform/SaveChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

SaveChooser::~SaveChooser() = default;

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
    if (options.startingFolder) dialog.setDirectory(*options.startingFolder);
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
