/*
 * Runs a program as a child of a test and collects its exit status and output. The constructor
 * prepares files, environment and arguments, then forks; the child redirects its streams into a
 * private folder and executes the program. The waiting methods share m_result: the system hands
 * out a child's end status only once, so whichever method collects it stores it there for the
 * others. The destructor ends a child not yet collected and deletes the folder.
 */
#include "platform/testkit/ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::testkit
{

namespace
{

std::string Slurp(const std::filesystem::path& path)
{
    // A file that does not exist yet reads as empty text, so output can be asked for before the
    // child has created its files.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ChildResult Decode(int status)
{
    ChildResult result;
    // Exactly one field is filled: exit code 3 gives exitCode 3 and signal 0, while death by
    // SIGKILL leaves exitCode at -1 and sets signal to 9.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, ChildOptions options)
{
    // mkdtemp replaces the X characters in place, so it needs a writable buffer and leaves the
    // folder's real name in it.
    std::string pattern = (std::filesystem::temp_directory_path() / "qvchild-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no folder for a child's output");
    m_folder = pattern;
    // The limit counts from here, not from the call to Wait.
    if (options.timeLimit)
        m_deadline = std::chrono::steady_clock::now() + *options.timeLimit;
    const std::string out = (m_folder / "out").string(), err = (m_folder / "err").string();
    // The child's own settings come first: a name given twice means its first value.
    std::vector<std::string> environment;
    for (const auto& [name, value] : options.environment)
        environment.push_back(name + "=" + value);
    if (!options.faults.empty()) {
        environment.push_back("QV_FAULTS=" + options.faults);
        environment.push_back(std::string("LD_PRELOAD=") + QV_FAULT_SHIM);
        // A sanitized program wants its runtime loaded first; the injector, preloaded, comes
        // before it and asks nothing of it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Keeps options already set and joins them with a colon: "a=1" becomes
        // "a=1:verify_asan_link_order=0".
        environment.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? asan : "") +
                              (asan && *asan ? ":" : "") + "verify_asan_link_order=0");
    }
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    // These arrays point into the strings of arguments and environment, so neither vector may
    // change from here until execve. They are built before the fork because allocating memory in
    // the child could hang if another thread held the allocator's lock at that moment.
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("the child process cannot be started");
    // The child never leaves this block: execve replaces the program, or _exit ends it with 127.
    // _exit, unlike exit, does not run the test's exit handlers or flush its copied buffers.
    if (m_pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (options.fileSizeLimit) {
            // An ignored signal stays ignored across execve, so the new program sees a failed
            // write instead of being killed.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Lowers the soft limit alone; the hard limit is passed back as it was read.
            limit.rlim_cur = *options.fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    // A stored result means that the child was already collected, and its process number may since
    // belong to another process, so it must not be signalled. Waiting after the kill keeps a
    // zombie from staying behind.
    if (!m_result && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    // The error code overload reports trouble without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string ChildProcess::Output() const { return Slurp(m_folder / "out"); }

bool ChildProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Output().find(text) != std::string::npos)
            return true;
        int status = 0;
        // The child may print the text and end between the read above and this check, so the
        // output is read once more before answering.
        if (!m_result && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_result = Decode(status);
            return Output().find(text) != std::string::npos;
        }
        if (m_result)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool ChildProcess::WaitUntilStopped(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!m_result && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WUNTRACED makes waitpid report a stopped child too. Any other status seen here is the
        // child's end and has to be kept, since it cannot be fetched again.
        const pid_t seen = ::waitpid(m_pid, &status, WNOHANG | WUNTRACED);
        if (seen == m_pid && WIFSTOPPED(status))
            return true;
        if (seen == m_pid) {
            m_result = Decode(status);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void ChildProcess::Signal(int signal) const { ::kill(m_pid, signal); }

ChildResult ChildProcess::Wait()
{
    if (!m_result && m_deadline) {
        // Polled, so that a child that hangs is ended instead of the test.
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
            if (std::chrono::steady_clock::now() >= *m_deadline) {
                ::kill(m_pid, SIGKILL);
                // Repeated because a signal to this process can interrupt the blocking wait before
                // the child is collected.
                while (::waitpid(m_pid, &status, 0) != m_pid) {
                }
                m_result = Decode(status);
                // Set even if the child ended by itself just before the kill; the decoded status
                // then still shows its real exit.
                m_result->timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!m_result)
            m_result = Decode(status);
    }
    if (!m_result) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) != m_pid) {
        }
        m_result = Decode(status);
    }
    // The stored result holds the status only; output is read from the files into the copy, so
    // Wait may be called again.
    ChildResult result = *m_result;
    result.out = Output();
    result.err = Slurp(m_folder / "err");
    return result;
}

ChildResult ChildProcess::Run(const std::vector<std::string>& arguments, ChildOptions options)
{
    ChildProcess child(arguments, std::move(options));
    // The result carries its own copies of the output, which the folder's removal on return does
    // not affect.
    return child.Wait();
}

} // namespace platform::testkit
