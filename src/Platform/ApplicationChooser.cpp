#include "Platform/ApplicationChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QUrl>

ApplicationChooser::~ApplicationChooser() = default;

DialogApplicationChooser::DialogApplicationChooser()
{
    // The user's data folder first, then the system's (XDG_DATA_HOME, XDG_DATA_DIRS), as the
    // desktop's menus read them.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        m_folders.append(QDir::cleanPath(folder));
}

DialogApplicationChooser::DialogApplicationChooser(QStringList applicationFolders) : m_folders(std::move(applicationFolders)) { }

std::vector<QString> DialogApplicationChooser::chooseApplications(const Options& options)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setNameFilter(QStringLiteral("*.desktop"));
    if (!options.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, options.prompt);
    dialog.setWindowTitle(options.message);
    QList<QUrl> sidebar;
    for (const QString& folder : m_folders)
        if (QFileInfo(folder).isDir()) sidebar.append(QUrl::fromLocalFile(folder));
    if (!sidebar.isEmpty()) {
        dialog.setSidebarUrls(sidebar);
        dialog.setDirectory(sidebar.first().toLocalFile());
    }
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return {};
    std::vector<QString> chosen;
    for (const QString& path : dialog.selectedFiles()) chosen.push_back(path);
    return chosen;
}

std::vector<QString> ScriptedApplicationChooser::chooseApplications(const Options& options)
{
    m_requests.push_back(options);
    if (m_answers.empty()) return {};
    std::vector<QString> answer = std::move(m_answers.front());
    m_answers.pop_front();
    if (m_offered) std::erase_if(answer, [this](const QString& location) { return !m_offered->contains(location); });
    return answer;
}
