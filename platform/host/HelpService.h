#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::host
{

/// One help request the host handled.
struct HelpRequest {
    std::string file;
    std::string topic;
    std::int32_t contextId = 0;
    bool operator==(const HelpRequest&) const = default;
};

/// The host's help: shows a topic of a help document. A file is shown only when it is a document
/// we can show (HTML, PDF or text) inside one of the help folders the host set (the installed
/// libraries' folder and the installation's help folder), by its absolute path: a bare name is
/// looked for in those folders in order, never in the current folder. It is shown through the
/// viewer the host connects, else the desktop's document opener; nothing is ever executed,
/// whatever a configuration or a document names. Every request shown is kept.
class HelpService
{
  public:
    /// Throws platform::Error naming the file when it is not a help document, lies outside the
    /// help folders, is in none of them or does not exist, or when no help folder is set.
    void Show(const std::string& file, const std::string& topic, std::int32_t contextId = 0);
    /// The absolute path Show would open for file; throws as Show does.
    std::string Resolve(const std::string& file) const;
    const std::vector<HelpRequest>& Requests() const { return m_requests; }
    /// Whether a file name has an extension of a document the help can show.
    static bool IsHelpDocument(const std::string& file);
    /// The folders help files must lie in; with none, no help is shown.
    void SetHelpFolders(std::vector<std::string> folders) { m_folders = std::move(folders); }

    /// Shows an accepted request (the command line prints it; a window host opens its viewer).
    std::function<void(const HelpRequest&)> Viewer;

  private:
    std::vector<HelpRequest> m_requests;
    std::vector<std::string> m_folders;
};

} // namespace platform::host
