#include "platform/host/HelpService.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <filesystem>

namespace platform::host
{

bool HelpService::IsHelpDocument(const std::string& file)
{
    std::string extension = std::filesystem::path(file).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* kDocuments[] = {".htm", ".html", ".pdf", ".txt"};
    return std::any_of(std::begin(kDocuments), std::end(kDocuments),
                       [&](const char* known) { return extension == known; });
}

void HelpService::Show(const std::string& file, const std::string& topic, std::int32_t contextId)
{
    if (!IsHelpDocument(file)) {
        throw Error(errors::kNotSupported, "platform::host::HelpService",
                    "The help file \"" + file +
                        "\" is not in a format the help can show (HTML, PDF or text) and is not "
                        "opened.");
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        throw Error(errors::kNotFound, "platform::host::HelpService",
                    "The help file \"" + file + "\" does not exist.");
    }
    if (!m_folders.empty()) {
        // Compared after resolving links and "..", so a name cannot step out of the folder.
        const auto real = std::filesystem::canonical(file, error);
        const bool inside =
            !error &&
            std::any_of(m_folders.begin(), m_folders.end(), [&](const std::string& folder) {
                std::error_code folderError;
                const auto root = std::filesystem::canonical(folder, folderError);
                if (folderError) {
                    return false;
                }
                const auto relative = real.lexically_relative(root);
                return !relative.empty() && *relative.begin() != "..";
            });
        if (!inside) {
            throw Error(errors::kNotSupported, "platform::host::HelpService",
                        "The help file \"" + file +
                            "\" is outside the help folders and is not opened.");
        }
    }
    m_requests.push_back(HelpRequest{file, topic, contextId});
    if (Viewer) {
        Viewer(m_requests.back());
    }
}

} // namespace platform::host
