/*
 * Writes a record file beside a target and later finds the records whose creating process has
 * ended. The two functions are tied by the file name alone: it carries the target's name, kKind
 * and the creator's tag, which the search matches and reads back. A record written successfully is
 * left for the caller to remove.
 */
#include "platform/sys/MadeRecord.h"

#include "platform/com/Error.h"
#include "platform/sys/ProcessIdentity.h"
#include "platform/sys/SiblingFile.h"

#include <algorithm>
#include <fstream>

namespace platform::sys
{

namespace fs = std::filesystem;

namespace
{
constexpr const char* kSource = "platform::sys";
constexpr const char* kKind = "made";
} // namespace

fs::path WriteMadeRecord(const fs::path& target, const std::vector<std::string>& lines)
{
    const fs::path record = SiblingPath(target, kKind);
    std::ofstream out(record, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines)
        out << line << '\n';
    // Closing writes out what is still buffered, so a late failure shows in the stream state
    // tested next.
    out.close();
    std::error_code error = out ? FlushToDisk(record) : std::make_error_code(std::errc::io_error);
    // The folder is flushed too, because the new file's directory entry is separate from its
    // contents.
    if (!error)
        error = FlushToDisk(target.has_parent_path() ? target.parent_path() : fs::path("."));
    if (error) {
        std::error_code ignored;
        fs::remove(record, ignored);
        throw Error(errors::kIo, kSource,
                    "The record of what the run makes beside " + target.string() +
                        " cannot be written (" + error.message() + ").");
    }
    return record;
}

std::vector<LeftRecord> RecordsOfEndedRuns(const fs::path& target)
{
    // For a target "plan.txt" this is ".plan.txt.~made-".
    const std::string prefix = "." + target.filename().string() + ".~" + kKind + "-";
    std::vector<std::pair<fs::file_time_type, LeftRecord>> found;
    std::error_code error;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        // "<pid>-<ticks>-<n>"
        const auto creator =
            ProcessIdentity::FromTagAtStart(std::string_view(name).substr(prefix.size()));
        // A name whose tag cannot be read is skipped, as its creator cannot be shown to have
        // ended.
        if (!creator || creator->IsRunning())
            continue;
        LeftRecord record{entry.path(), {}};
        std::ifstream in(entry.path(), std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                record.lines.push_back(line);
        std::error_code ignored;
        // If the time cannot be read it is the minimum value, so the record sorts first.
        found.emplace_back(fs::last_write_time(entry.path(), ignored), std::move(record));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LeftRecord> records;
    for (auto& [time, record] : found)
        records.push_back(std::move(record));
    return records;
}

} // namespace platform::sys
