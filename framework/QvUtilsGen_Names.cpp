/*
 * Proposes free names for grids, layers, feature classes and files, checks and browses for output
 * locations, and takes qualified names apart. GetUniqueName and GetUniqueLayerName go on from the
 * largest number in use, while GetUniqueFeatureClassName and GetUniqueFileName count up from 1 to
 * the first free name. Failures mostly come back as an empty string or false, in some methods with
 * a message box through Say. The name-splitting methods work on the text alone and touch neither
 * files nor workspaces.
 */
#include "framework/QvUtilsGen.h"
#include "framework/clsFilterDembrel.h"
#include "framework/clsFilterPGDB.h"
#include "framework/clsFilterShpWs.h"
#include "framework/common/modStringHandler.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/DialogRequests.h"
#include "platform/ui/IVgObjectFilter.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

namespace framework
{

namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;

constexpr const char* kTitle = "Corelane";

// Called from catch blocks as well, where an exception from the message box would otherwise leave
// the method in place of its empty result.
void Say(const std::string& text, const std::string& title = kTitle)
{
    try {
        platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
    } catch (const std::exception&) {
        // the empty result already tells the caller
    }
}

// Empty text is not a number. The cast is needed because std::isdigit is undefined for negative
// char values.
bool IsDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The text of an entry before its first ".", upper-cased: what names a dataset in a folder.
std::string UpperBase(const std::string& fileName)
{
    // "fac12.aux.xml" gives "FAC12"; without a "." the search returns npos and substr keeps the
    // whole name.
    return modUtils::UCase(fileName.substr(0, fileName.find('.')));
}

} // namespace

std::string QvUtilsGen::GetUniqueName(std::string_view Name, std::string_view folderPath) const
{
    try {
        const fs::path folder = gdb::NormalisePath(folderPath);
        std::error_code error;
        // With the error code a folder that cannot be examined counts as not found instead of
        // throwing a different exception; the handler below turns the error into a message and an
        // empty result.
        if (folderPath.empty() || !fs::is_directory(folder, error))
            throw platform::Error(76, "QvUtilsGen.GetUniqueName",
                                  "Path not found: " + std::string(folderPath));
        const std::string name(Name);
        long largest = 0;
        std::set<std::string> takenBases;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string fileName = entry.path().filename().string();
            // Recorded before the filter below, because subfolders and names without a matching
            // number can also occupy the proposed name.
            takenBases.insert(UpperBase(fileName));
            if (!entry.is_regular_file() || fileName.find(name) == std::string::npos)
                continue;
            const std::string base = fileName.substr(0, fileName.find('.'));
            long number = 0;
            // Two digits are tried before one: "fac12" gives 12, while "fac3" ends in "c3" and
            // falls through to 3.
            if (base.size() >= 2 && IsDigits(base.substr(base.size() - 2)))
                number = std::stol(base.substr(base.size() - 2));
            else if (!base.empty() && IsDigits(base.substr(base.size() - 1)))
                number = base.back() - '0';
            else
                continue;
            if (number > largest)
                largest = number;
        }
        // The two-digit rule misses larger numbers (fac100 reads as 0): the proposal goes on
        // until no file, folder or raster of the folder carries that name.
        long next = largest + 1;
        // Compared in upper case, unlike the matching above. With fac99.tif, fac100.tif and a
        // folder FAC101, next starts at 100 and stops at 102.
        while (takenBases.count(modUtils::UCase(name + std::to_string(next))))
            ++next;
        return name + std::to_string(next);
    } catch (const platform::Error& e) {
        Say(std::to_string(e.Number()) + "\n" + e.Description(), "Error in GetUniqueName ");
    } catch (const std::exception& e) {
        Say(std::string("0\n") + e.what(), "Error in GetUniqueName ");
    }
    return {};
}

std::string QvUtilsGen::GetUniqueLayerName(std::string_view Name,
                                           const platform::host::Application& pApp) const
{
    try {
        const auto document = pApp.Document();
        // A missing document and a missing focus map end in the same error, which the handler
        // below shows before it returns an empty name.
        const auto map = document ? document->FocusMap() : nullptr;
        if (!map)
            throw platform::Error(91, "QvUtilsGen.GetUniqueLayerName", "There is no focus map.");
        const std::string name(Name);
        std::int32_t largest = 0;
        for (const auto& layer : map->Layers()) {
            if (!layer)
                continue;
            const std::string& layerName = layer->Name();
            // A layer named exactly like the text has nothing left to read as a number, so
            // "Watershed" alone still leads to "Watershed1".
            if (layerName.find(name) == std::string::npos || layerName.size() <= name.size())
                continue;
            // "Watershed3" leaves "3", which counts; "Watersheds" leaves "s", which does not.
            const platform::com::Variant rest(layerName.substr(name.size()));
            if (!rest.IsNumeric())
                continue;
            const double value = rest.ToDouble();
            // The upper bound keeps largest + 1 within 32 bits. Negative values never exceed the
            // starting 0, and a fraction is cut off, so 3.7 counts as 3.
            if (value > largest && value < 2147483647.0)
                largest = static_cast<std::int32_t>(value);
        }
        return name + std::to_string(largest + 1);
    } catch (const std::exception& e) {
        Say(std::string("Failed in Creating duplicated layer name:") + e.what());
        return {};
    }
}

std::string QvUtilsGen::GetUniqueFeatureClassName(const WorkspacePtr& pWS,
                                                  std::string_view sPrefix) const
{
    if (!pWS)
        return {};
    try {
        const std::string prefix = sPrefix.empty() ? "ai" : std::string(sPrefix);
        // In a shapefile folder the extension belongs to both the name tested and the name
        // returned, so callers get "ai1.shp" there and "ai1" in a geodatabase.
        const bool shapefiles = pWS->Kind() == gdb::WorkspaceKind::ShapefileFolder;
        for (long n = 1;; ++n) {
            const std::string candidate = prefix + std::to_string(n) + (shapefiles ? ".shp" : "");
            // Any dataset type blocks a name, so a table keeps a feature class from taking it. The
            // loop ends at the first gap, or through an exception that yields an empty name.
            if (!pWS->Exists(candidate, gdb::DatasetType::Any))
                return candidate;
        }
    } catch (const std::exception&) {
        return {};
    }
}

std::string QvUtilsGen::GetUniqueFileName(std::string_view sDir, std::string_view sPrefix,
                                          std::string_view sSuffix) const
{
    const fs::path folder = gdb::NormalisePath(modUtils::GetPathNameWithoutBackSlash(sDir));
    // Subfolders block a name just as files do. In a folder that does not exist nothing is taken,
    // so the number is 1.
    for (long n = 1;; ++n) {
        const std::string candidate =
            std::string(sPrefix) + std::to_string(n) + std::string(sSuffix);
        std::error_code error;
        if (!fs::exists(folder / candidate, error))
            return candidate;
    }
}

bool QvUtilsGen::BrowseForOutputName(std::string& sName, std::string& sLocation, std::int32_t eType,
                                     std::intptr_t hParentHwnd) const
{
    try {
        platform::ui::BrowseRequest request;
        request.title = "Select a target location for the output datasets/time series data";
        if (eType == 5) {
            // The default filter chosen below is an index into this list, so the order and the
            // numbers 0, 1 and 2 have to change together.
            request.filters = {std::make_shared<clsFilterDembrel>(),
                               std::make_shared<clsFilterPGDB>(),
                               std::make_shared<clsFilterShpWs>()};
            if (LocationSupportsAccess(sLocation))
                request.defaultFilter = 1;
            else if (LocationSupportsDembrel(sLocation))
                request.defaultFilter = 0;
            else
                request.defaultFilter = 2;
        } else if (eType == 9 || eType == 13 || eType == 14) {
            request.filters = {std::make_shared<clsFilterShpWs>()};
        }
        request.startLocation = sLocation;
        request.save = true;
        request.owner = hParentHwnd;
        const auto answer = platform::ui::ActiveDriver().Browse(request);
        // Only a closed dialog is noted as a cancel; an answer without objects returns false
        // without that note.
        if (!answer)
            platform::ui::ActiveDriver().NoteUserCancel();
        if (!answer || answer->objects.empty())
            return false;
        // Both arguments are written only after a usable answer, so a cancel leaves the caller's
        // name and location as they were.
        sLocation = answer->objects.front().fullName;
        sName = answer->newName;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string QvUtilsGen::SplitFileName(std::string_view sWholeName) const
{
    // Both separators are accepted whatever the platform. A trailing one gives an empty name:
    // "/data/" returns "".
    const auto found = sWholeName.find_last_of("\\/");
    return found == std::string_view::npos ? std::string(sWholeName)
                                           : std::string(sWholeName.substr(found + 1));
}

// Fills in the folder and name even when it returns false, so callers must go by the result and
// not by the outputs.
bool QvUtilsGen::CanCreateFile(std::string_view sInString, std::string_view sType,
                               std::string& sOutDir, std::string& sOutName) const
{
    sOutDir = modUtils::ReturnPath(sInString);
    sOutName = modUtils::GetFileName(sInString);
    if (sInString.empty())
        return false;
    const std::string type = modUtils::UCase(sType);
    if (type == "SHAPEFILE") {
        // Added only when there is no extension, and before the existence check, so "taken"
        // collides with an existing taken.shp.
        if (fs::path(sOutName).extension().empty())
            sOutName += ".shp";
    } else if (type != "GRID") {
        Say("CanCreateFile does not support this format");
        return false;
    }
    if (sOutDir.empty())
        sOutDir = modUtils::ReturnTempPath();
    // The folder and the name are joined as plain text below, so the separator has to be there
    // first.
    sOutDir = modUtils::GetPathNameWithBackSlash(sOutDir);
    std::error_code error;
    if (fs::exists(gdb::NormalisePath(sOutDir + sOutName), error)) {
        Say("Specified output file already exists, please choose a different one");
        return false;
    }
    // A missing target folder gives false without a message, unlike an existing file or an unknown
    // type.
    return modUtils::DirExists(sOutDir);
}

std::string QvUtilsGen::GetLastName(std::string_view sName) const
{
    if (sName.empty())
        return {};
    std::vector<std::string> parts;
    common::modStringHandler::SplitToArray(sName, ".", parts);
    // "a.b.c" gives "c"; if the split yields no parts the name comes back whole.
    return parts.empty() ? std::string(sName) : parts.back();
}

std::string QvUtilsGen::GetLayerBaseName(std::string_view sName) const
{
    // Only the last dot counts: "owner.layer" gives "layer", and a name that ends in a dot gives
    // an empty string.
    const auto dot = sName.find_last_of('.');
    return dot == std::string_view::npos ? std::string(sName) : std::string(sName.substr(dot + 1));
}

// The owner is an output that gets overwritten: "gis.hydro.Catchment" with "." sets it to
// "gis.hydro", and an unqualified name sets it to empty.
std::string QvUtilsGen::GetDatasetBaseName(std::string_view DatasetName, std::string_view Qualifier,
                                           std::string& OwnerName) const
{
    return modUtils::GetDatasetBaseName(DatasetName, Qualifier, OwnerName);
}

std::string QvUtilsGen::GetDatasetBaseName(std::string_view DatasetName,
                                           std::string_view Qualifier) const
{
    return modUtils::GetDatasetBaseName(DatasetName, Qualifier);
}

bool QvUtilsGen::HasSameBaseName(std::string_view sName, std::string_view sNameToCompare) const
{
    // A comparison that throws counts as no match, so callers need no handler of their own.
    try {
        return modUtils::HasSameBaseName(sName, sNameToCompare);
    } catch (const std::exception&) {
        return false;
    }
}

std::string QvUtilsGen::GetFeatureDatasetName(const platform::gdb::Table& pDataset) const
{
    // Only a feature class is asked for its feature dataset; another kind of table gives an empty
    // name.
    if (const auto* featureClass = dynamic_cast<const gdb::FeatureClass*>(&pDataset))
        return featureClass->FeatureDatasetName();
    return {};
}

} // namespace framework
