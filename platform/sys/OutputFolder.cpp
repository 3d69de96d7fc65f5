#include "platform/sys/OutputFolder.h"

#include "platform/sys/OutputRun.h"

#include <vector>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

// The folders a run made, outermost first; kept when the run ends well.
class FoldersMadeInRun final : public RunParticipant
{
  public:
    void Add(fs::path folder) { m_folders.push_back(std::move(folder)); }
    void Commit() override { m_folders.clear(); }
    void Rollback() noexcept override
    {
        // Innermost first; remove takes away empty folders only.
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
            std::error_code ec;
            fs::remove(*it, ec);
        }
        m_folders.clear();
    }

  private:
    std::vector<fs::path> m_folders;
};

} // namespace

bool MakeOutputFolder(const fs::path& folder)
{
    std::error_code ec;
    if (folder.empty())
        return false;
    if (fs::is_directory(folder, ec))
        return true;
    // The folders missing, outermost first, so that a failed run can take back just those.
    std::vector<fs::path> missing;
    fs::path part = fs::absolute(folder, ec).lexically_normal();
    if (part.filename().empty())
        part = part.parent_path(); // a trailing separator
    for (; !part.empty() && !fs::exists(part, ec); part = part.parent_path()) {
        missing.insert(missing.begin(), part);
        if (part == part.parent_path())
            break;
    }
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        return false;
    if (OutputRun* run = OutputRun::Current(); run && !missing.empty()) {
        auto made = run->Find<FoldersMadeInRun>();
        if (!made) {
            made = std::make_shared<FoldersMadeInRun>();
            run->Join(made);
        }
        for (auto& part : missing)
            made->Add(std::move(part));
    }
    return true;
}

} // namespace platform::sys
