// A fault injector for tests: loaded before the C library (linked into a test, or through
// LD_PRELOAD into a child process), it stands in for rename and fsync and makes the call a test
// names fail as a broken disk would, or kills the process there, as a power cut or SIGKILL
// would. Armed by the environment variable QV_FAULTS, read at every call:
//
//     QV_FAULTS="<call>[@<text>]:<n>=<action>[,...]"
//
// call is rename or fsync (fdatasync counts as fsync: both write a file to the disk); text, when
// given, must occur in the path (for rename, the new name; for fsync, the file of the
// descriptor); n counts the matching calls from 1; action
// is "kill" (SIGKILL), "stop" (SIGSTOP: the test continues the process with SIGCONT),
// "truncate" (fsync only: the file loses its second half and the call succeeds, as a disk that
// drops data without a word) or an errno name (EIO, ENOSPC, EDQUOT, EACCES, EROFS, EXDEV),
// which the call then returns instead of doing anything. Each rule fires once.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

struct Rule {
    std::string call;
    std::string text;
    int nth = 0;
    std::string action;
    int seen = 0;
};

struct Faults {
    std::mutex mutex;
    std::string armed; // the value the rules were parsed from
    std::vector<Rule> rules;
};

Faults& State()
{
    static Faults* faults = new Faults; // never destroyed: calls may come during exit
    return *faults;
}

std::vector<Rule> Parse(const std::string& text)
{
    std::vector<Rule> rules;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        const auto colon = item.find(':');
        const auto equals = item.find('=', colon == std::string::npos ? 0 : colon);
        if (colon == std::string::npos || equals == std::string::npos)
            continue;
        Rule rule;
        const std::string head = item.substr(0, colon);
        const auto at = head.find('@');
        rule.call = head.substr(0, at);
        if (at != std::string::npos)
            rule.text = head.substr(at + 1);
        rule.nth = std::atoi(item.substr(colon + 1, equals - colon - 1).c_str());
        rule.action = item.substr(equals + 1);
        rules.push_back(rule);
    }
    return rules;
}

int ErrnoOf(const std::string& name)
{
    static const struct {
        const char* name;
        int value;
    } known[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},
                 {"EACCES", EACCES}, {"EROFS", EROFS},   {"EXDEV", EXDEV}};
    for (const auto& entry : known)
        if (name == entry.name)
            return entry.value;
    return EIO;
}

constexpr int kTruncate = -1;

// The errno the call must fail with, 0 to let it run, kTruncate to cut the file; kills or stops
// the process for "kill" and "stop".
int Fault(const char* call, const std::string& path)
{
    const char* value = std::getenv("QV_FAULTS");
    if (!value || !*value)
        return 0;
    Faults& faults = State();
    std::lock_guard lock(faults.mutex);
    if (faults.armed != value) {
        faults.armed = value;
        faults.rules = Parse(value);
    }
    for (Rule& rule : faults.rules) {
        if (rule.call != call || (!rule.text.empty() && path.find(rule.text) == std::string::npos))
            continue;
        if (++rule.seen != rule.nth)
            continue;
        if (rule.action == "kill")
            ::kill(::getpid(), SIGKILL);
        if (rule.action == "stop") {
            ::kill(::getpid(), SIGSTOP);
            return 0;
        }
        if (rule.action == "truncate")
            return kTruncate;
        return ErrnoOf(rule.action);
    }
    return 0;
}

std::string PathOfDescriptor(int fd)
{
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

template <class Function> Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int rename(const char* from, const char* to)
{
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    if (const int error = Fault("rename", to ? to : "")) {
        errno = error;
        return -1;
    }
    return next(from, to);
}

// The fault of an fsync or fdatasync: -1 with errno set to fail, 0 to go on (after cutting the
// file for "truncate").
static int FlushFault(int fd)
{
    const int error = Fault("fsync", PathOfDescriptor(fd));
    if (error == kTruncate) {
        struct stat status {
        };
        if (::fstat(fd, &status) == 0)
            (void)::truncate(PathOfDescriptor(fd).c_str(), status.st_size / 2);
    } else if (error) {
        errno = error;
        return -1;
    }
    return 0;
}

int fsync(int fd)
{
    static const auto next = Next<int (*)(int)>("fsync");
    return FlushFault(fd) != 0 ? -1 : next(fd);
}

int fdatasync(int fd)
{
    static const auto next = Next<int (*)(int)>("fdatasync");
    return FlushFault(fd) != 0 ? -1 : next(fd);
}
}
