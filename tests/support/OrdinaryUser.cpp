#include "support/OrdinaryUser.h"

#include <QFile>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

bool asOrdinaryUser(const std::function<bool()>& scenario, const QStringList& ownedPaths)
{
    if (::geteuid() != 0) return scenario();
    constexpr uid_t nobody = 65534;
    for (const QString& p : ownedPaths)
        if (::chown(QFile::encodeName(p).constData(), nobody, nobody) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        ::_exit(scenario() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
