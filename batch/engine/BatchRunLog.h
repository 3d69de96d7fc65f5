#pragma once

#include "batch/engine/BatchOption.h"

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace platform::host
{
class Application;
}

namespace batch::engine
{

class BatchForm;

/// The header of a run log: what was run where, when and for how long, and who to contact.
struct RunLogHeader {
    std::string title;
    std::tm when{};
    std::string mapDocument;
    std::string dataframe;
    std::string vectorLocation;
    std::string rasterLocation;
    double seconds = 0;
    std::string contactName, contactOrganization, contactPhone, contactEmail;
};

/// The text of a run log: the header, the contact block, the option's sections with the values
/// the dialog shows, and the closing lines; lines end in CR LF.
std::string RunLogText(const RunLogHeader& header, const std::vector<LogSection>& sections,
                       BatchForm& dialog);

/// Writes the run log of the option "<stem><n>.log" into the folder of the map document, n the
/// least number naming neither a file nor a folder there (the file is created exclusively, so
/// that no log is ever overwritten). Any failure ends the writing without a message.
void WriteBatchLog(platform::host::Application& app, const BatchOption& option, BatchForm& dialog,
                   std::chrono::steady_clock::time_point start);

} // namespace batch::engine
