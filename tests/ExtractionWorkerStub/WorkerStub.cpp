// A stand-in extraction worker. Reads request lines on standard input and answers each by the
// command in its "path":
//   answer          {"ok":true,"text":"<pid> <answers so far>"}
//   never           no answer, ever
//   garbage         a line that is not a response
//   exit0, exit1    ends with that status before answering
//   signal          dies by SIGKILL before answering
//   flood           4 MiB without a line feed, then waits
//   midline         half an answer, then ends with status 0
//   sleep:<ms>      answers after that many milliseconds
//   hold:<file>     answers once <file> exists
//   mode:<file>     answers the permission bits of <file> (octal), or "missing"
//   fds             answers the descriptors it holds, from /proc/self/fd
//   nice            answers its nice value
// Any other path is taken as the command in TOVRANE_STUB_DEFAULT when that is set, else "answer".
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string pathOf(const std::string& line)
{
    const std::string key = "\"path\":\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    std::string path;
    for (std::size_t i = at + key.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        path += line[i];
    }
    return path;
}

void writeAll(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(1, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) std::_Exit(0);
        done += std::size_t(put);
    }
}

void answer(const std::string& text) { writeAll("{\"ok\":true,\"text\":\"" + text + "\"}\n"); }

bool exists(const std::string& path)
{
    struct stat status { };
    return ::lstat(path.c_str(), &status) == 0;
}

void pauseBriefly(long milliseconds)
{
    timespec span{milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
    while (::nanosleep(&span, &span) != 0 && errno == EINTR) { }
}

}  // namespace

int main()
{
    std::string buffer;
    int answers = 0;
    char chunk[4096];
    for (;;) {
        std::size_t feed;
        while ((feed = buffer.find('\n')) == std::string::npos) {
            const ssize_t got = ::read(0, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return 0;
            buffer.append(chunk, std::size_t(got));
        }
        const std::string line = buffer.substr(0, feed);
        buffer.erase(0, feed + 1);
        if (line.empty()) continue;
        std::string command = pathOf(line);
        const char* fallback = std::getenv("TOVRANE_STUB_DEFAULT");
        const bool known = command == "never" || command == "garbage" || command == "exit0" || command == "exit1"
                           || command == "signal" || command == "flood" || command == "midline" || command == "fds"
                           || command == "nice" || command == "answer" || command.find(':') != std::string::npos;
        if (!known && fallback) command = fallback;
        const std::string argument = command.substr(std::min(command.size(), command.find(':') + 1));

        if (command == "never") {
            for (;;) ::pause();
        } else if (command == "garbage") {
            writeAll("not a response\n");
        } else if (command == "exit0") {
            return 0;
        } else if (command == "exit1") {
            return 1;
        } else if (command == "signal") {
            ::kill(::getpid(), SIGKILL);
        } else if (command == "flood") {
            writeAll(std::string(4 * 1024 * 1024, 'x'));
            for (;;) ::pause();
        } else if (command == "midline") {
            writeAll("{\"ok\":tr");
            return 0;
        } else if (command.rfind("sleep:", 0) == 0) {
            pauseBriefly(std::atol(argument.c_str()));
            answer(std::to_string(::getpid()) + " " + std::to_string(++answers));
        } else if (command.rfind("hold:", 0) == 0) {
            while (!exists(argument)) pauseBriefly(5);
            answer(std::to_string(::getpid()) + " " + std::to_string(++answers));
        } else if (command.rfind("mode:", 0) == 0) {
            struct stat status { };
            std::string text = "missing";
            if (::lstat(argument.c_str(), &status) == 0) {
                char mode[16];
                std::snprintf(mode, sizeof mode, "%o", unsigned(status.st_mode & 07777));
                text = mode;
            }
            ++answers;
            answer(text);
        } else if (command == "fds") {
            std::vector<int> fds;
            if (DIR* dir = ::opendir("/proc/self/fd")) {
                const int own = ::dirfd(dir);
                while (const dirent* entry = ::readdir(dir))
                    if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) fds.push_back(std::atoi(entry->d_name));
                ::closedir(dir);
            }
            std::sort(fds.begin(), fds.end());
            std::string list;
            for (int fd : fds) list += (list.empty() ? "" : ",") + std::to_string(fd);
            ++answers;
            answer(list);
        } else if (command == "nice") {
            ++answers;
            answer(std::to_string(::getpriority(PRIO_PROCESS, 0)));
        } else {
            answer(std::to_string(::getpid()) + " " + std::to_string(++answers));
        }
    }
}
