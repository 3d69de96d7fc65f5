/*
 * Cuts and joins path strings, compares qualified dataset names, picks list entries, and reports
 * errors to the user and the log. The string helpers read views and return new strings, so they
 * share no state and can be called in any order. GetDatasetBaseName and HasSameBaseName build on
 * each other, with UCase supplying the case folding. WriteToLog depends on the Corelane9Context
 * singleton for its streams, default file number and debug level.
 */
#include "framework/modUtils.h"

#include "framework/Corelane9Context.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/Control.h"
#include "platform/ui/MsgBox.h"

#include <cctype>
#include <exception>
#include <filesystem>

namespace framework::modUtils
{

namespace
{

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t LastSeparator(std::string_view path)
{
    const std::size_t found = path.find_last_of("\\/");
    return found;
}

} // namespace

std::string UCase(std::string_view text)
{
    std::string result(text);
    // Only a to z are shifted, whatever the locale, so other bytes, such as those of a UTF-8
    // sequence, pass through unchanged.
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    // A text of blanks alone must leave here, as substr would throw on npos. Only the space
    // character counts as blank; a tab is kept.
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

void cboSetText(platform::ui::Control& cboList, std::string_view aText)
{
    const int count = cboList.ListCount();
    if (count == 0)
        return;
    // Trimming serves the blank test alone. The comparison uses aText with its blanks, so " A"
    // does not select "A".
    if (!Trim(aText).empty()) {
        const std::string wanted = UCase(aText);
        for (int i = 0; i < count; ++i) {
            if (UCase(cboList.List(i)) == wanted) {
                cboList.SetListIndex(i);
                return;
            }
        }
    }
    cboList.SetListIndex(0);
}

std::string GetPathNameWithBackSlash(std::string_view strPath)
{
    std::string result(strPath);
    // The empty test has to come first because back() is undefined on an empty string.
    if (result.empty() || !IsSeparator(result.back()))
        result += '/';
    return result;
}

std::string PathInFolder(std::string_view folder, std::string_view location)
{
    const bool fromRoot = !location.empty() && IsSeparator(location.front());
    // "C:x" counts as absolute even without a separator after the colon. The cast keeps isalpha
    // defined for characters with negative values.
    const bool fromDrive = location.size() > 1 && location[1] == ':' &&
                           std::isalpha(static_cast<unsigned char>(location[0]));
    if (fromRoot || fromDrive || folder.empty())
        return std::string(location);
    return GetPathNameWithBackSlash(folder) + std::string(location);
}

std::string GetPathNameWithoutBackSlash(std::string_view strPath)
{
    std::string result(strPath);
    if (!result.empty() && IsSeparator(result.back()))
        result.pop_back();
    return result;
}

std::string ReturnTempPath() { return platform::sys::TempPath(); }

std::string ReturnPath(std::string_view PathFile)
{
    const std::size_t found = LastSeparator(PathFile);
    return found == std::string_view::npos ? std::string() : std::string(PathFile.substr(0, found));
}

std::string GetFileName(std::string_view filespec)
{
    std::size_t found = LastSeparator(filespec);
    // A drive prefix as stored configurations may carry it ("D:dem.tif").
    if (found == std::string_view::npos && filespec.size() >= 2 && filespec[1] == ':')
        found = 1;
    // A path that ends in a separator gives "", since substr may start exactly at the end of the
    // text.
    return found == std::string_view::npos ? std::string(filespec)
                                           : std::string(filespec.substr(found + 1));
}

bool DirExists(std::string_view Dirpath)
{
    if (Dirpath.empty())
        return false;
    // With an error code, exists returns false instead of throwing when the path cannot be
    // examined.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(std::string(Dirpath)), error);
}

void ShowErrorMsg(std::string_view RoutineName, const common::QvError& error)
{
    std::string text = "From ";
    text += RoutineName;
    text += ": Err.num=" + std::to_string(error.Number()) + ", " + error.Description();
    platform::ui::MsgBox(text, platform::ui::kOkOnly, "Corelane");
    platform::host::Application::ReportFailure(text);
}

void ShowErrorMsg(std::string_view RoutineName)
{
    ShowErrorMsg(RoutineName, common::ErrorHandling::TrappedError(std::current_exception()));
}

void WriteToLog(std::string_view strMsg, std::int16_t iFileHd)
{
    try {
        auto& context = Corelane9Context::Instance();
        // The number that replaces 0 goes through the same test below, so a negative number in the
        // context silences the default log too.
        const std::int16_t number = iFileHd == 0 ? context.logFileNumber : iFileHd;
        if (number < 0 || (context.debugLevel & 1) == 0)
            return;
        const auto found = context.logFiles.find(number);
        if (found == context.logFiles.end() || !found->second)
            return;
        *found->second << strMsg << '\n';
        // Flushing after each line hands it to the system at once, so it is not lost in the buffer
        // if the process ends abruptly.
        found->second->flush();
    } catch (const std::exception&) {
        // a log line is never worth a failure
    }
}

std::string GetXMLMapName(std::string_view strMapName)
{
    // An XML name cannot begin with a digit, hence the letter in front: "12" becomes "Z12".
    if (platform::com::IsNumericText(strMapName))
        return "Z" + Trim(strMapName);
    return std::string(strMapName);
}

std::string GetDatasetBaseName(std::string_view DatasetName, std::string_view Qualifier,
                               std::string& OwnerName)
{
    if (DatasetName.empty())
        return {};
    // The last qualifier decides: "db.gis.Roads" with "." gives owner "db.gis" and base "Roads".
    // An empty qualifier is kept away from rfind, which would report the end of the text and make
    // the substr below throw.
    const std::size_t found =
        Qualifier.empty() ? std::string_view::npos : DatasetName.rfind(Qualifier);
    if (found == std::string_view::npos) {
        OwnerName.clear();
        return std::string(DatasetName);
    }
    OwnerName = std::string(DatasetName.substr(0, found));
    return std::string(DatasetName.substr(found + 1));
}

std::string GetDatasetBaseName(std::string_view DatasetName, std::string_view Qualifier)
{
    std::string owner;
    return GetDatasetBaseName(DatasetName, Qualifier, owner);
}

bool HasSameBaseName(std::string_view sName, std::string_view sNameToCompare)
{
    // Folding both names first lets the base and owner comparisons below be plain equality.
    const std::string left = UCase(sName);
    const std::string right = UCase(sNameToCompare);
    if (left == right)
        return true;
    std::string leftOwner, rightOwner;
    const std::string leftBase = GetDatasetBaseName(left, ".", leftOwner);
    const std::string rightBase = GetDatasetBaseName(right, ".", rightOwner);
    if (leftBase != rightBase)
        return false;
    // A missing owner matches any owner: "Roads" matches "gis.roads", but "a.Roads" and "b.Roads"
    // differ. The relation is therefore not transitive and cannot serve as a key for grouping
    // names.
    return leftOwner.empty() || rightOwner.empty() || leftOwner == rightOwner;
}

std::string getWorkspacePath(const platform::com::ObjectPtr& pWorkSpace,
                             const platform::com::ObjectPtr& pDataset, std::string& sVersion)
{
    try {
        // sVersion is written only when the dataset is a table with a workspace; otherwise the
        // caller's text stays. It is read from the table's own workspace, so it arrives even when
        // pWorkSpace is null.
        if (auto table = std::dynamic_pointer_cast<platform::gdb::Table>(pDataset))
            if (auto workspace = table->GetWorkspace())
                sVersion = workspace->VersionName();
        auto workspace = std::dynamic_pointer_cast<platform::gdb::Workspace>(pWorkSpace);
        return workspace ? workspace->PathName() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace framework::modUtils
