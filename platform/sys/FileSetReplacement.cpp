#include "platform/sys/FileSetReplacement.h"

#include "platform/com/Error.h"
#include "platform/sys/ProcessIdentity.h"
#include "platform/sys/SiblingFile.h"

#include <unistd.h>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

constexpr const char* kOldPrefix = ".qvold-";

} // namespace

FileSetReplacement::FileSetReplacement(fs::path folder, fs::path made,
                                       std::vector<std::string> names,
                                       std::vector<std::string> removed, std::string what)
    : m_folder(std::move(folder)), m_made(std::move(made)), m_names(std::move(names)),
      m_removed(std::move(removed)), m_what(std::move(what))
{
}

FileSetReplacement::~FileSetReplacement() = default;

void FileSetReplacement::Commit()
{
    std::string pattern =
        (m_folder / (kOldPrefix + ProcessIdentity::Current().Tag() + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw Error(errors::kIo, "platform::sys",
                    m_what + " cannot be replaced: no folder for its old files (" +
                        std::error_code(errno, std::system_category()).message() + ").");
    m_old = pattern;
    auto fail = [&](const std::string& name, std::error_code error) {
        Undo();
        throw Error(errors::kIo, "platform::sys",
                    m_what + ": the file \"" + name + "\" cannot be put in place (" +
                        error.message() + ").");
    };
    std::error_code error;
    for (const std::string& name : m_names) {
        const fs::path target = m_folder / name;
        Step step{name};
        // A hard link keeps the old file while the new one replaces it in one rename.
        if (fs::exists(target, error)) {
            if (::link(target.c_str(), (m_old / name).c_str()) != 0) {
                if (const auto moved = RenameOver(target, m_old / name))
                    fail(name, moved);
            }
            step.kept = true;
        }
        m_done.push_back(step);
        if (const auto renamed = RenameOver(m_made / name, target))
            fail(name, renamed);
        m_done.back().replaced = true;
    }
    for (const std::string& name : m_removed) {
        const fs::path target = m_folder / name;
        if (!fs::exists(target, error))
            continue;
        if (const auto moved = RenameOver(target, m_old / name))
            fail(name, moved);
        m_done.push_back({name, false, true});
    }
}

void FileSetReplacement::Undo() noexcept
{
    std::error_code ignored;
    for (auto it = m_done.rbegin(); it != m_done.rend(); ++it) {
        const fs::path target = m_folder / it->name;
        if (it->kept)
            RenameOver(m_old / it->name, target);
        else if (it->replaced)
            fs::remove(target, ignored);
    }
    m_done.clear();
    if (!m_old.empty())
        fs::remove_all(m_old, ignored);
    m_old.clear();
}

void FileSetReplacement::Revoke() noexcept { Undo(); }

void FileSetReplacement::Settle() noexcept
{
    std::error_code ignored;
    if (!m_old.empty())
        fs::remove_all(m_old, ignored);
    m_old.clear();
    m_done.clear();
}

int FileSetReplacement::RestoreAbandoned(const fs::path& folder)
{
    int restored = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kOldPrefix, 0) != 0 || !entry.is_directory())
            continue;
        const std::string tag = name.substr(std::string(kOldPrefix).size());
        const auto creator = ProcessIdentity::FromTag(tag.substr(0, tag.rfind('-')));
        if (!creator || creator->IsRunning())
            continue;
        for (const auto& old : fs::directory_iterator(entry.path(), error))
            RenameOver(old.path(), folder / old.path().filename());
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
        ++restored;
    }
    return restored;
}

} // namespace platform::sys
