#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::sys
{

/// What a run makes for good (a class a database commits, which nothing takes back) written
/// down beside a file that is to name it (a map document), before the commit: a run killed after
/// that commit and before the file is in place leaves the record, and the next run on the file
/// removes what nothing names. One line per thing made, in its participant's own form.

/// Writes the lines beside target (".<name>.~made-<process>-<n>") and to the disk. Throws
/// platform::Error when they cannot be written: the run then puts nothing in place.
std::filesystem::path WriteMadeRecord(const std::filesystem::path& target,
                                      const std::vector<std::string>& lines);

/// A record beside a file that a process which no longer runs left.
struct LeftRecord {
    std::filesystem::path file;
    std::vector<std::string> lines;
};
/// The records beside target left by processes that no longer run (those of running ones are
/// theirs), oldest first. Remove each once what it lists has been dealt with.
std::vector<LeftRecord> RecordsOfEndedRuns(const std::filesystem::path& target);

} // namespace platform::sys
