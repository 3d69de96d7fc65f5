/*
 * Turns a requested help file name into an absolute path in the host's help folders, records the
 * request and shows it. Show hands the name to Resolve, which checks the extension, then that
 * folders are set, then where the file lies, and throws at the first check that fails.
 * SetHelpFolders therefore has to run before the first Show. An accepted request goes to Viewer
 * when one is connected, otherwise to the desktop's opener.
 */
#include "platform/host/HelpService.h"

#include "platform/com/Error.h"
#include "platform/sys/DocumentOpener.h"

#include <algorithm>
#include <filesystem>

namespace platform::host
{

namespace
{

namespace fs = std::filesystem;

constexpr const char* kSource = "platform::host::HelpService";

std::string FolderList(const std::vector<std::string>& folders)
{
    std::string list;
    for (const std::string& folder : folders)
        list += (list.empty() ? "" : ", ") + folder;
    return list;
}

// Compared after resolving links and "..", so a name cannot step out of the folder.
bool Inside(const fs::path& real, const std::string& folder)
{
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error)
        return false;
    const fs::path relative = real.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

// Goes by the last extension of the name and never touches the file: "Guide.HTML" passes,
// "guide.pdf.sh" and a name without extension do not.
bool HelpService::IsHelpDocument(const std::string& file)
{
    std::string extension = fs::path(file).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* kDocuments[] = {".htm", ".html", ".pdf", ".txt"};
    return std::any_of(std::begin(kDocuments), std::end(kDocuments),
                       [&](const char* known) { return extension == known; });
}

std::string HelpService::Resolve(const std::string& file) const
{
    if (!IsHelpDocument(file))
        throw Error(errors::kNotSupported, kSource,
                    "The help file \"" + file +
                        "\" is not in a format the help can show (HTML, PDF or text) and is not "
                        "opened.");
    if (m_folders.empty())
        throw Error(errors::kNotSupported, kSource,
                    "The help file \"" + file + "\" is not opened: the host has no help folder.");
    std::error_code error;
    if (fs::path(file).is_relative()) {
        // A bare name is a file of the help folders, never one of the current folder.
        for (const std::string& folder : m_folders) {
            // A help folder may itself be relative, hence the absolute path. The first folder that
            // holds the file wins.
            const fs::path candidate = fs::absolute(fs::path(folder) / file, error);
            if (!error && fs::is_regular_file(candidate, error) &&
                Inside(fs::canonical(candidate, error), folder))
                return candidate.lexically_normal().string();
        }
        throw Error(errors::kNotFound, kSource,
                    "The help file \"" + file + "\" is in none of the help folders (" +
                        FolderList(m_folders) + ").");
    }
    if (!fs::is_regular_file(file, error))
        throw Error(errors::kNotFound, kSource, "The help file \"" + file + "\" does not exist.");
    const fs::path real = fs::canonical(file, error);
    if (error || std::none_of(m_folders.begin(), m_folders.end(),
                              [&](const std::string& folder) { return Inside(real, folder); }))
        throw Error(errors::kNotSupported, kSource,
                    "The help file \"" + file +
                        "\" is outside the help folders and is not opened.");
    return fs::path(file).lexically_normal().string();
}

void HelpService::Show(const std::string& file, const std::string& topic, std::int32_t contextId)
{
    // Resolve throws before anything is recorded, so a refused file leaves the list as it was.
    m_requests.push_back(HelpRequest{Resolve(file), topic, contextId});
    // Viewer receives a reference into m_requests, valid only until the next request is added; a
    // viewer that keeps the request needs a copy.
    if (Viewer)
        Viewer(m_requests.back());
    else // the desktop's opener, which again opens nothing but plain documents
        platform::sys::OpenHelpFile(m_requests.back().file, topic);
}

} // namespace platform::host
