/*
 * Builds the text of a run log and puts it into a new file beside the map document. WriteBatchLog
 * gathers the header from the application, the work manager and the configuration, and RunLogText
 * joins it with the option's sections into one string. Only then is a free file name looked for,
 * so an exception while gathering leaves no file behind. The section values are read from the
 * dialog at that moment, so it must still hold what the run used.
 */
#include "batch/engine/BatchRunLog.h"

#include "batch/engine/BatchForm.h"
#include "batch/engine/Stagerun9Context.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace batch::engine
{

namespace
{

constexpr const char* kEol = "\r\n";
// The parentheses choose the constructor of count and character; with braces the 43 would become a
// character itself.
const std::string kRule(43, '-');

std::string DateText(const std::tm& when)
{
    // tm_mon counts from 0 and tm_year from 1900: the values 2, 5 and 100 give 3/5/2000, without
    // leading zeros.
    return std::to_string(when.tm_mon + 1) + "/" + std::to_string(when.tm_mday) + "/" +
           std::to_string(when.tm_year + 1900);
}

std::string TimeText(const std::tm& when)
{
    // Hours 0 and 12 both show as 12: 0:05:09 becomes 12:05:09 AM, and 13:05:09 becomes 1:05:09
    // PM.
    const int hour = when.tm_hour % 12 == 0 ? 12 : when.tm_hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour, when.tm_min, when.tm_sec,
                  when.tm_hour < 12 ? "AM" : "PM");
    return text;
}

// Creates the file only when nothing of that name exists; false when something does.
bool CreateExclusively(const std::filesystem::path& path, const std::string& text)
{
    // O_CREAT with O_EXCL tests and creates in one step, so two writers cannot both get the name.
    // The caller reads errno after a false result, so nothing that might change it belongs between
    // the two.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < text.size()) {
        // A write may take only part of the text, so the next one goes on behind the bytes already
        // counted; one interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    ::close(fd);
    return true;
}

} // namespace

std::string RunLogText(const RunLogHeader& header, const std::vector<LogSection>& sections,
                       BatchForm& dialog)
{
    std::string text;
    const auto line = [&](const std::string& content) { text += content + kEol; };
    line(header.title);
    line("");
    line("Date: " + DateText(header.when));
    line("Time: " + TimeText(header.when));
    line("Map Document: " + header.mapDocument);
    line("Dataframe: " + header.dataframe);
    line("Vector Location: " + header.vectorLocation);
    line("Raster Location: " + header.rasterLocation);
    // Whole seconds, halves to the even neighbour.
    line("Processing Time: " +
         std::to_string(static_cast<long long>(std::nearbyint(header.seconds))) + "s");
    line("");
    line(kRule);
    line("Contact Information");
    line("Name: " + header.contactName);
    line("Organization: " + header.contactOrganization);
    line("Phone: " + header.contactPhone);
    line("E-mail: " + header.contactEmail);
    line("");
    for (std::size_t i = 0; i < sections.size(); ++i) {
        line(kRule);
        // A section without a heading starts with its values right under the rule.
        if (!sections[i].heading.empty())
            line(sections[i].heading);
        for (const auto& value : sections[i].lines)
            line(value.label + dialog.ValueText(value.control));
        // Blank lines stand between sections only; after the last one the closing rule follows
        // directly.
        if (i + 1 < sections.size())
            line("");
    }
    line(kRule);
    line("End of File");
    return text;
}

void WriteBatchLog(platform::host::Application& app, const BatchOption& option, BatchForm& dialog,
                   std::chrono::steady_clock::time_point start)
{
    try {
        auto& context = Stagerun9Context::Instance();
        auto& utils = context.Utils();
        const auto manager = context.pProgWorkMgr;
        if (!manager)
            return;
        std::string config = context.sConfigName;
        RunLogHeader header;
        header.title = option.logTitle;
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &header.when);
        header.mapDocument = utils.GetQmdFullName(app);
        const auto document = app.Document();
        const auto map = document ? document->FocusMap() : nullptr;
        header.dataframe = map ? map->Name() : std::string();
        header.vectorLocation = manager->GetVectorLocation(config, header.dataframe);
        header.rasterLocation = manager->GetRasterLocation(config, header.dataframe);
        // The steady clock keeps the duration right when the system time is changed during the
        // run.
        header.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        header.contactName = manager->GetFunctionParam(config, "ContactInfo", "ContactName", "");
        header.contactOrganization =
            manager->GetFunctionParam(config, "ContactInfo", "ContactOrganization", "");
        header.contactPhone = manager->GetFunctionParam(config, "ContactInfo", "ContactPhone", "");
        header.contactEmail = manager->GetFunctionParam(config, "ContactInfo", "ContactEmail", "");
        const std::string text = RunLogText(header, option.logSections, dialog);

        const std::filesystem::path folder = utils.GetQmdPath(app);
        if (folder.empty())
            return;
        // The least free number; another writer taking it first moves the log to the next one.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const std::string name =
                utils.GetUniqueFileName(folder.string(), option.logStem, ".log");
            if (CreateExclusively(folder / name, text))
                return;
            // Only a taken name is worth another round. Other errors, such as a folder without
            // write permission, would meet the next name too.
            if (errno != EEXIST)
                return;
        }
    } catch (const std::exception&) {
        // a log that cannot be written leaves the run as it ended
    }
}

} // namespace batch::engine
