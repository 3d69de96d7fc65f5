#pragma once

#include "platform/com/Object.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ui
{
class Control;
}
namespace framework::common
{
class QvError;
}

/// The framework's path, name, list and log helpers that its own code calls directly. QvUtilsSup
/// offers the same operations to other deliverables. Paths accept "\" and "/" between folders
/// and are written with "/".
namespace framework::modUtils
{

/// Selects the first entry of a list equal to aText ignoring case; the first entry when aText is
/// blank or nothing matches; an empty list is left alone.
void cboSetText(platform::ui::Control& cboList, std::string_view aText);
/// strPath with a separator appended unless it ends in one ("" gives "/").
std::string GetPathNameWithBackSlash(std::string_view strPath);
/// strPath without one trailing separator.
std::string GetPathNameWithoutBackSlash(std::string_view strPath);
/// A location in a folder: the location as it is when it is absolute (from a root or a drive),
/// otherwise the folder, a separator when it has none at its end, and the location. An empty
/// folder gives the location as it is.
std::string PathInFolder(std::string_view folder, std::string_view location);
/// The system's temporary folder (the platform's private per-user one), ending in "/".
std::string ReturnTempPath();
/// The text before the last separator; "" when there is none.
std::string ReturnPath(std::string_view PathFile);
/// Whether something (a folder, or a file) exists at the path.
bool DirExists(std::string_view Dirpath);
/// The text after the last separator or drive colon; a bare name is returned as it is.
std::string GetFileName(std::string_view filespec);
/// Shows "From <routine>: Err.num=<n>, <description>" under the caption "Corelane"; the run of
/// the command has failed with that text.
void ShowErrorMsg(std::string_view RoutineName, const common::QvError& error);
/// The same for the exception being handled (call it inside a catch block).
void ShowErrorMsg(std::string_view RoutineName);
/// Writes strMsg as a line to the open log file iFileHd (0: the framework's log), only when
/// bit 0 of the debug level is set and the number is not negative. Never fails.
void WriteToLog(std::string_view strMsg, std::int16_t iFileHd = 0);
/// The element name of a map view: "Z" and the trimmed name for a numeric name, else the name.
std::string GetXMLMapName(std::string_view strMapName);
/// The text after the last Qualifier; OwnerName receives the text before it ("" when none).
std::string GetDatasetBaseName(std::string_view DatasetName, std::string_view Qualifier,
                               std::string& OwnerName);
std::string GetDatasetBaseName(std::string_view DatasetName, std::string_view Qualifier = ".");
/// Whether two dataset names name the same dataset, ignoring case and owner qualifiers.
bool HasSameBaseName(std::string_view sName, std::string_view sNameToCompare);

/// The path of a workspace ("" for none); for a multi-user database the path of the connection
/// file behind it. With a dataset, sVersion receives the version name of its workspace ("" for
/// files). Never fails.
std::string getWorkspacePath(const platform::com::ObjectPtr& pWorkSpace,
                             const platform::com::ObjectPtr& pDataset, std::string& sVersion);

/// Upper case of the ASCII letters, as the comparisons "ignoring case" use it.
std::string UCase(std::string_view text);
/// The text without leading and trailing blanks.
std::string Trim(std::string_view text);

} // namespace framework::modUtils
