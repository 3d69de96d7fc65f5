/*
 * Picks a folder for the log, writes the text to a sibling file and commits that file to its final
 * name only once the writing has succeeded.
 */
#include "tools/attributes/ToolLog.h"

#include "platform/com/Error.h"
#include "platform/sys/SiblingFile.h"
#include "platform/sys/SystemFolders.h"
#include "tools/shell/modUtilsGeneral.h"

#include <fstream>

namespace tools::attributes
{

std::filesystem::path WriteToolLog(const platform::host::Application& app,
                                   const std::string& fileName, const std::string& text)
{
    std::string folder = shell::modUtilsGeneral::GetDocumentPath(app, true);
    if (folder.empty()) {
        folder = platform::sys::LogPath();
        // The log folder may not exist yet; an existing one is no error.
        std::filesystem::create_directories(folder);
    }
    const std::filesystem::path log = std::filesystem::path(folder) / fileName;
    platform::sys::SiblingFile file(log, "The log " + log.string() + ":");
    {
        std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a late write failure shows in the test below, and the
        // throw then skips Commit.
        out.close();
        if (!out)
            throw platform::Error(platform::errors::kIo, "ToolLog",
                                  "The log " + log.string() + " cannot be written.");
    }
    file.Commit();
    return log;
}

} // namespace tools::attributes
