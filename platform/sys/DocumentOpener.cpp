/*
 * Decides whether a path or address may be shown to the user, then hands it to xdg-open or, in
 * headless mode, appends it to a list in SysContext. Both public open functions run through Open,
 * which calls CheckedTarget before it asks IsHeadless, so a refused target is neither launched nor
 * recorded, and headless mode refuses the same targets as a desktop does. The list is shared and
 * is written and read under the context's mutex.
 */
#include "platform/sys/DocumentOpener.h"

#include "platform/com/Error.h"
#include "platform/sys/Path.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

constexpr const char* kSource = "DocumentOpener";
// ".xlsx": the filled copy of a workbook, shown to the user; a workbook that may hold macros
// (.xlsm) is not a document.
constexpr std::array<const char*, 9> kDocumentExtensions = {
    ".htm", ".html", ".xhtml", ".pdf", ".txt", ".md", ".rtf", ".chm", ".xlsx"};

[[noreturn]] void Refuse(std::string_view target, const std::string& reason)
{
    throw platform::Error(platform::errors::kInvalidArgument, kSource,
                          "\"" + std::string(target) + "\" is not opened: " + reason + ".");
}

// Changes the letters A to Z alone, whatever the locale; all other bytes, those of UTF-8 letters
// included, stay as they are.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// An http(s) address of plain URL characters only: quotes, blanks, "$", "`", "\\" and the
// like never reach the opener, whatever it does with them.
bool IsWebAddress(std::string_view text)
{
    const std::string lower = Lower(std::string(text.substr(0, 8)));
    if (!(lower.starts_with("http://") || lower.starts_with("https://")))
        return false;
    constexpr std::string_view kAllowed = "-._~:/?#[]@!&()*+,;=%";
    for (char c : text) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && kAllowed.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// A file whose first bytes say "program" is refused whatever its name says.
bool LooksLikeProgram(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    char head[4] = {};
    stream.read(head, sizeof head);
    // A file of fewer than four bytes puts the stream in a failed state, yet its bytes are in
    // head; the count, not the state, tells how many may be compared.
    const std::streamsize n = stream.gcount();
    if (n >= 2 && head[0] == '#' && head[1] == '!')
        return true;
    return n == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

// Returns what is handed to the opener: the absolute path of a checked document, or the address.
std::string CheckedTarget(std::string_view pathOrAddress)
{
    if (IsWebAddress(pathOrAddress))
        return std::string(pathOrAddress);
    const std::string normalized = NormalizePath(pathOrAddress);
    if (normalized.empty())
        Refuse(pathOrAddress, "no document is named");
    std::error_code error;
    // Resolves links and "..", so that the tests below and the opener get the file itself: a link
    // named "a.pdf" to "b.sh" is judged as ".sh". The weak form accepts a missing file, which stat
    // then reports.
    const fs::path file = fs::weakly_canonical(fs::absolute(normalized, error), error);
    struct stat info {
    };
    if (error || ::stat(file.c_str(), &info) != 0)
        Refuse(pathOrAddress, "the file does not exist");
    if (!S_ISREG(info.st_mode))
        Refuse(pathOrAddress, "it is not a file");
    // Only the last ending counts, in any case: "Help.HTML" matches ".html", while "a.pdf.sh" is
    // taken as ".sh".
    const std::string extension = Lower(file.extension().string());
    bool document = false;
    for (const char* known : kDocumentExtensions)
        document = document || extension == known;
    if (!document)
        Refuse(pathOrAddress, "it is not a document the system can show");
    // One execute bit is enough, be it the owner's, the group's or the others'.
    if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || LooksLikeProgram(file))
        Refuse(pathOrAddress, "it is a program, and programs are never run");
    return file.string();
}

void Launch(const std::string& target)
{
    char opener[] = "xdg-open";
    // The argument array takes pointers to writable characters, so the constant target is copied
    // first; the array must end with a null pointer.
    std::string argument = target;
    char* arguments[] = {opener, argument.data(), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number itself, which is why strerror gets result and not
    // errno. Zero says that the child was started, not that the document was shown.
    const int result = ::posix_spawnp(&child, opener, nullptr, nullptr, arguments, environ);
    if (result != 0)
        throw platform::Error(platform::errors::kIo, kSource,
                              "The desktop opener xdg-open could not be started for \"" + target +
                                  "\": " + std::strerror(result) + ".");
    // The opener may outlive the call; reap it in the background so that it leaves no zombie.
    std::thread([child] {
        int status = 0;
        // EINTR means that a signal cut the wait short, so it is tried again; any other failure
        // ends the loop.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void Open(std::string_view pathOrAddress, std::string_view topic)
{
    const std::string target = CheckedTarget(pathOrAddress);
    if (IsHeadless()) {
        SysContext& context = SysContext::Instance();
        std::lock_guard lock(context.guard.mutex);
        context.openedDocuments.push_back(OpenedDocument{target, std::string(topic)});
        return;
    }
    Launch(target);
}

} // namespace

bool IsHeadless()
{
    SysContext& context = SysContext::Instance();
    if (context.headless)
        return *context.headless;
    // An empty value counts as unset. Neither it nor "0" forces a desktop: the display variables
    // below still decide.
    if (const char* value = std::getenv("QV_HEADLESS");
        value && *value && std::string(value) != "0")
        return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // One display, X11 or Wayland, is enough, and a variable set to empty text counts as none.
    return !(display && *display) && !(wayland && *wayland);
}

void OpenDocument(std::string_view pathOrAddress) { Open(pathOrAddress, {}); }

void OpenHelpFile(std::string_view pathOrAddress, std::string_view topic)
{
    Open(pathOrAddress, topic);
}

std::vector<OpenedDocument> OpenedDocuments()
{
    SysContext& context = SysContext::Instance();
    std::lock_guard lock(context.guard.mutex);
    // The copy is made while the mutex is still held, since the return value is built before lock
    // is destroyed.
    return context.openedDocuments;
}

} // namespace platform::sys
