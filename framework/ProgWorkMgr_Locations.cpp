// Target locations of a configuration and the identifier tables of a target workspace.
#include "framework/ConfigNodes.h"
#include "framework/ISetWorkspaceDialog.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"

#include <filesystem>
#include <optional>

namespace framework
{

namespace
{

using common::KeyName;
using ConfigNodes::Child;
using platform::com::Variant;
using platform::xml::XmlNode;
namespace gdb = platform::gdb;

// A location counts as unset when it is empty or holds the default-location keyword in any letter
// case. VerifyTargetLocation replaces such values with real paths.
bool IsUnset(std::string_view location)
{
    return location.empty() ||
           modUtils::UCase(location) == modUtils::UCase(KeyName(common::E_DefaultLocation));
}

// Changes only the letters A to Z and leaves all other bytes alone, so the result does not depend
// on the locale and multi-byte characters stay whole.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The document's own geodatabase ("<folder><name>.gpkg") named by the configuration and gone:
// the run that made it failed or was cancelled, and took it away again.
bool IsMissingDefaultWorkspace(const std::string& location, const std::string& folder,
                               const std::string& name)
{
    // Both sides pass through the same file mapping, normalisation and lower-casing, so a
    // difference in letter case does not hide that the location is the document's own geodatabase.
    // Any other path returns false below, even when its file is gone: a location the user chose
    // must not be silently replaced by the default.
    const std::string stem = modUtils::GetPathNameWithBackSlash(folder) + name;
    const std::string path = Lower(gdb::NormalisePath(gdb::PersonalGeodatabaseFile(location)));
    if (path != Lower(gdb::NormalisePath(gdb::PersonalGeodatabaseFile(stem + ".mdb"))))
        return false;
    // The overload with an error code is used so that a path that cannot be queried does not
    // throw.
    std::error_code ec;
    return !std::filesystem::exists(gdb::PersonalGeodatabaseFile(location), ec);
}

// The position of a field in a table, ignoring case; -1 when missing.
int FieldIndex(const gdb::Table& table, std::string_view name)
{
    return table.GetFields().FindField(name);
}

} // namespace

// Shared reader behind the raster, vector and time-series getters. It resolves the map name first,
// then reads the parameter's text; an exception gives an empty string, which IsUnset treats like a
// location never set.
std::string QvProgWorkMgr::LocationParam(std::string_view element, std::string_view sConfig,
                                         std::string_view MapName)
{
    try {
        std::string config(sConfig);
        return ConfigNodes::TextOf(GetProgramParamNode(config, element, ResolveMapName(MapName)));
    } catch (const std::exception&) {
        return {};
    }
}

// Counterpart of LocationParam: it resolves the element by the same two calls, so a value written
// for a configuration and map is read back with the same arguments. A missing node or an exception
// gives false.
bool QvProgWorkMgr::SetLocationParam(std::string_view element, std::string_view sConfig,
                                     std::string_view value, std::string_view MapName)
{
    try {
        std::string config(sConfig);
        XmlNode node = GetProgramParamNode(config, element, ResolveMapName(MapName));
        if (!node)
            return false;
        node.SetText(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The three pairs of location accessors differ only in the element name they pass on; map
// resolution and error handling belong in the two helpers above.
std::string QvProgWorkMgr::GetRasterLocation(std::string_view sConfig, std::string_view MapName)
{
    return LocationParam(KeyName(common::E_RasterLocation), sConfig, MapName);
}

bool QvProgWorkMgr::SetRasterLocation(std::string_view sConfig, std::string_view sWorkSpacePath,
                                      std::string_view MapName)
{
    return SetLocationParam(KeyName(common::E_RasterLocation), sConfig, sWorkSpacePath, MapName);
}

std::string QvProgWorkMgr::GetVectorLocation(std::string_view sConfig, std::string_view MapName)
{
    return LocationParam(KeyName(common::E_VectorLocation), sConfig, MapName);
}

bool QvProgWorkMgr::SetVectorLocation(std::string_view sConfig, std::string_view sWorkSpacePath,
                                      std::string_view MapName)
{
    return SetLocationParam(KeyName(common::E_VectorLocation), sConfig, sWorkSpacePath, MapName);
}

std::string QvProgWorkMgr::GetTimeSeriesLocation(std::string_view sConfig, std::string_view MapName)
{
    return LocationParam(KeyName(common::E_TimeSeriesLocation), sConfig, MapName);
}

bool QvProgWorkMgr::SetTimeSeriesLocation(std::string_view sConfig, std::string_view sWorkSpacePath,
                                          std::string_view MapName)
{
    return SetLocationParam(KeyName(common::E_TimeSeriesLocation), sConfig, sWorkSpacePath,
                            MapName);
}

namespace
{

// The SchemaDatabaseLocation element of a configuration name or of a path to its ProgParams.
XmlNode SchemaElement(const QvProgWorkMgr& manager, std::string_view sConfigPath)
{
    const std::string element = KeyName(common::E_SchemaDatabaseLocation);
    // A text containing the root element's name, such as
    // "FrameworkConfig/QuellithTools/ProgParams", already leads to the parameters element, so no
    // further child step is taken. A bare name such as "QuellithTools" leads to the configuration,
    // and its parameters child has to be looked up.
    const bool isPath =
        std::string_view(sConfigPath).find(KeyName(common::E_RootNodeName)) != std::string::npos;
    XmlNode params = isPath ? manager.ConfigNode(sConfigPath)
                            : Child(manager.ConfigNode(sConfigPath), KeyName(common::E_ProgParams));
    // The configuration's own element wins, even when its text is empty; the default
    // configuration's element is used only when there is none. Getter and setter both resolve
    // through here, so a write may land in the default configuration, where the getter then finds
    // it.
    if (XmlNode found = Child(params, element))
        return found;
    return Child(Child(manager.ConfigNode(KeyName(common::E_DefaultNodeName)),
                       KeyName(common::E_ProgParams)),
                 element);
}

} // namespace

// An element that exists answers with its text, even an empty one. The value kept in
// m_schemaLocation is returned only when no element is found or the lookup throws.
std::string QvProgWorkMgr::GetSchemaDatabaseLocation(std::string_view sConfigPath)
{
    try {
        if (XmlNode element = SchemaElement(*this, sConfigPath))
            return ConfigNodes::TextOf(element);
    } catch (const std::exception&) {
        // the value kept in this run answers instead
    }
    return m_schemaLocation;
}

bool QvProgWorkMgr::SetSchemaDatabaseLocation(std::string_view sConfigPath, std::string_view sPath)
{
    try {
        // A bare configuration name addresses its own element, as the getter reads it.
        XmlNode element = SchemaElement(*this, sConfigPath);
        if (!element)
            return false;
        // The element is written first, so m_schemaLocation changes only after the document has
        // taken the value.
        element.SetText(sPath);
        m_schemaLocation = std::string(sPath);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// sConfig is both input and output: an empty name is replaced by the current configuration's name,
// or by the default one when none is set, and the caller sees which was used. Null covers a
// missing element, an empty location, one that does not open and an exception.
QvProgWorkMgr::WorkspacePtr QvProgWorkMgr::GetSchemaWorkspace(std::string& sConfig)
{
    try {
        if (sConfig.empty())
            sConfig =
                m_configNodeName.empty() ? KeyName(common::E_DefaultNodeName) : m_configNodeName;
        // Only the configuration's own element counts here; unlike SchemaElement, this lookup does
        // not fall back to the default configuration.
        XmlNode element = Child(Child(ConfigNode(sConfig), KeyName(common::E_ProgParams)),
                                KeyName(common::E_SchemaDatabaseLocation));
        if (!element || !m_utils)
            return nullptr;
        const std::string location = modUtils::Trim(ConfigNodes::TextOf(element));
        if (location.empty())
            return nullptr;
        // The location is tried as written before it is looked for beside the configuration. With
        // "Schema/schema.gpkg" and a configuration folder "lib", the second attempt opens
        // "lib/Schema/schema.gpkg".
        if (auto workspace = m_utils->OpenFeatureWorkspace(location))
            return workspace;
        // Only a relative location lies beside the configuration; an absolute one that does not
        // open is not looked for under the configuration's folder.
        const std::string beside =
            modUtils::PathInFolder(GetProgramParam(sConfig, KeyName(common::E_DllPath)), location);
        // An unchanged path means there is no second place to look, and the same open has just
        // failed.
        if (beside == location)
            return nullptr;
        return m_utils->OpenFeatureWorkspace(beside);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// For callers that do not need the resolved configuration name; the empty string makes the other
// overload choose it.
QvProgWorkMgr::WorkspacePtr QvProgWorkMgr::GetSchemaWorkspace()
{
    std::string config;
    return GetSchemaWorkspace(config);
}

// Settles the three target locations of a configuration and map. With iVerify 1 the dialog is
// always shown and no geodatabase is made; with any other value defaults are filled in silently
// and the dialog appears only when a location cannot be made or opened. True means that the
// locations were stored or that the dialog returned true.
bool QvProgWorkMgr::VerifyTargetLocation(std::int16_t iVerify, std::string_view sConfigName,
                                         std::string_view MapName)
{
    try {
        std::string raster = GetRasterLocation(sConfigName, MapName);
        std::string vector = GetVectorLocation(sConfigName, MapName);
        std::string timeSeries = GetTimeSeriesLocation(sConfigName, MapName);

        // Without an application the folder stays empty, so the check below also ends the method
        // before m_app is dereferenced for the document name.
        const std::string documentFolder = m_app ? m_utils->GetQmdPath(*m_app) : std::string();
        // A document never saved has no folder of its own: nothing may be created for it,
        // least of all in whatever the current folder happens to be.
        if (documentFolder.find(".tmp") != std::string::npos || documentFolder.empty()) {
            const std::string text = "Please save the Plotvane session before continuing.\r\n"
                                     "Use File->Save to save.";
            platform::host::Application::ReportRefusal(text);
            platform::ui::MsgBox(text, platform::ui::kOkOnly, "Corelane");
            return false;
        }
        // The trailing separator is needed because file names are appended directly to this folder
        // further down.
        const std::string newFolder = modUtils::GetPathNameWithBackSlash(documentFolder);
        const std::intptr_t window = m_app ? m_app->hWnd() : 0;

        bool check = true;
        WorkspacePtr defaultWorkspace;
        // Lower-casing comes first so that ".QMD" is removed as well: "Basin.qmd" becomes "basin",
        // which names the geodatabase.
        const std::string name =
            common::modStringHandler::ReplaceAll(Lower(m_utils->GetQmdName(*m_app)), ".qmd", "");
        // A configured path to the document's own geodatabase counts as default again once that
        // file is gone, so it is made anew instead of failing to open.
        const bool defaultVector =
            IsUnset(vector) || IsMissingDefaultWorkspace(vector, newFolder, name);
        if (defaultVector && iVerify == 1) {
            // The user is asked anyway: the dialog proposes the document's geodatabase and
            // makes it only when the user keeps it, so that choosing another location leaves
            // no empty geodatabase beside the document.
            vector = gdb::PersonalGeodatabaseFile(newFolder + name + ".mdb");
        } else if (defaultVector) {
            bool existed = false;
            std::string folder = newFolder;
            // Made in the run that needs it first, it goes with that run when the run fails or
            // is cancelled; a later run makes it again.
            defaultWorkspace = m_utils->CreateMDBWorkSpace(name, existed, folder);
            // Only a geodatabase made just now gets its tables here; one that was already there
            // keeps its tables and the seeds in them.
            if (defaultWorkspace && !existed)
                CreateUniqueIdTables(defaultWorkspace, "NERINIDTABLE", "LAYERKEYTABLE", "LAYERKEY",
                                     "NERINID", "LAYERNAME", "");
            // A failed creation does not end the method: check becomes false, which leads to the
            // dialog, where the user can name another location.
            if (!defaultWorkspace) {
                SetMsg("FromVerifyTargetLocation: DefaultWorkSpaceNotCreated.");
                check = false;
            } else {
                vector = m_utils->getWorkspacePath(defaultWorkspace);
                const std::string lower = Lower(vector);
                const auto endsWith = [&lower](std::string_view tail) {
                    return lower.size() >= tail.size() &&
                           lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
                };
                // A personal geodatabase path without either known extension gets ".mdb", so a
                // path ending in "basin" is stored as "basin.mdb". Paths of other workspace kinds
                // are left as they are.
                if (defaultWorkspace->Kind() == gdb::WorkspaceKind::PersonalGeodatabase &&
                    !endsWith(".mdb") && !endsWith(".gpkg"))
                    vector += ".mdb";
            }
        }
        // This must follow the handling of the vector location, because an unset time-series
        // location takes the value settled there. In the default case both end up in the same
        // geodatabase.
        if (IsUnset(timeSeries) && !vector.empty())
            timeSeries = vector;
        if (IsUnset(raster))
            raster = newFolder;
        // A default workspace obtained above is already open and needs no test. With iVerify 1
        // nothing is opened, since the user is about to choose anyway. The call works on a copy,
        // so vector keeps its text for the dialog and for storing.
        if (!defaultWorkspace && iVerify != 1) {
            std::string location = vector;
            if (!m_utils->OpenVectorWorkSpace(location, window))
                check = false;
        }
        std::string location = timeSeries;
        const bool timeSeriesOpens =
            iVerify == 1 || m_utils->OpenVectorWorkSpace(location, window) != nullptr;

        // The dialog receives the values settled so far as its proposals, including one that did
        // not open. Its answer is returned directly, so the storing below is not reached on this
        // path.
        if (iVerify == 1 || !check || !timeSeriesOpens) {
            auto params = std::make_shared<common::dCollection>();
            params->Add(Variant(vector), "VectorLocation");
            params->Add(Variant(raster), "RasterLocation");
            params->Add(Variant(timeSeries), "TimeSeriesLocation");
            params->Add(Variant(std::string(sConfigName)), "ConfigNodeName");
            params->Add(Variant("Set target locations -HELP"), "HelpTopic");
            params->Add(Variant("Set target locations for " + std::string(sConfigName)), "Title");
            params->Add(Variant(std::string(sConfigName)), "LocationPath");
            params->Add(Variant(std::string(MapName)), "MapName");
            if (!m_workspaceDialog)
                return false; // the user would have to choose, and nobody can ask
            return m_workspaceDialog->Show(*this, *params);
        }

        // The map's own values are written first, always.
        SetVectorLocation(sConfigName, vector, MapName);
        SetRasterLocation(sConfigName, raster, MapName);
        SetTimeSeriesLocation(sConfigName, timeSeries, MapName);
        // The configuration-wide values are filled only where they are still unset. The first map
        // verified therefore supplies them, and a later map with other locations does not
        // overwrite them.
        if (IsUnset(GetVectorLocation(sConfigName)))
            SetVectorLocation(sConfigName, vector);
        if (IsUnset(GetRasterLocation(sConfigName)))
            SetRasterLocation(sConfigName, raster);
        if (IsUnset(GetTimeSeriesLocation(sConfigName)))
            SetTimeSeriesLocation(sConfigName, timeSeries);
        return true;
    } catch (const std::exception&) {
        modUtils::ShowErrorMsg("ProgWorkMgr::VerifyTargetLocation: ");
        return false;
    }
}

// ---- Identifier seeds ------------------------------------------------------------------------

void QvProgWorkMgr::CreateUniqueIdTables(const WorkspacePtr& pWorkSpace, std::string_view,
                                         std::string_view, std::string_view, std::string_view,
                                         std::string_view, std::string_view sConfigName)
{
    // The table and field names passed in are not read; the fixed names below are used, so callers
    // may pass empty strings for them. Only the workspace and the configuration name matter.
    try {
        if (!pWorkSpace || !m_utils)
            return;
        // The tables and their seeds are those the workspace numbers from (a shapefile folder's
        // feature dataset: the folder's, when it has them).
        const WorkspacePtr keeper = pWorkSpace->KeeperOfTable("NERINIDTABLE");
        // This has to be asked before the tables are made, because afterwards the table is there
        // in either case and a first creation could no longer be recognised.
        const bool existed = m_utils->GetpTableInWorkspace(keeper, "NERINIDTABLE") != nullptr;
        std::string idTable = "NERINIDTABLE";
        std::string keyTable = "LAYERKEYTABLE";
        m_utils->CreateUniqueIdTables(keeper, idTable, keyTable, "LAYERKEY", "NERINID",
                                      "LAYERNAME");
        // An empty name stands for the current configuration, whose layer keys then supply the
        // seeds.
        const std::string config =
            sConfigName.empty() ? m_configNodeName : std::string(sConfigName);
        XmlNode layerKeys = Child(ConfigNode(config), KeyName(common::E_LayerKeys));
        // Seeds are written only when the table did not exist before. Repeated calls therefore
        // leave numbering in use alone, and a key added to the configuration later is not brought
        // in by this method. The factor 0 stores the configured values unshifted.
        if (!existed)
            UpdateUniqueIDTableSeed(keeper, "NERINIDTABLE", "LayerKey", "NerinID", layerKeys,
                                    0);
    } catch (const std::exception&) {
        // the tables are made another time; nothing is reported
    }
}

// Adds a seed row for each configured layer key that has none and raises the OTHERS row by the
// region's offset. Returns the number of rows added, not counting OTHERS; 0 also when the keys,
// the utilities or the table are missing, -1 when a field is missing, and -100 after an exception.
std::int16_t QvProgWorkMgr::UpdateUniqueIDTableSeed(const WorkspacePtr& pWorkSpace,
                                                    std::string_view UniqueIdTableName,
                                                    std::string_view LayerKeyFld,
                                                    std::string_view UniqueIdFld,
                                                    XmlNode pLayerKeysNode, double nRID)
{
    // Each region gets a block of ten million numbers: nRID 3 gives an offset of 30000000, so a
    // configured value of 1 is stored as 30000001.
    const double offset = nRID * 10000000.0;
    std::int16_t count = 0;
    // Without a node the layer keys of the current configuration are used.
    if (!pLayerKeysNode)
        pLayerKeysNode = Child(ConfigNode(m_configNodeName), KeyName(common::E_LayerKeys));
    if (!pLayerKeysNode || !m_utils)
        return 0;
    auto table = m_utils->GetpTableInWorkspace(pWorkSpace, UniqueIdTableName);
    if (!table)
        return 0;
    // The search ignores case, so "LayerKey" finds a column named LAYERKEY.
    const int keyIndex = FieldIndex(*table, LayerKeyFld);
    const int idIndex = FieldIndex(*table, UniqueIdFld);
    if (keyIndex < 0 || idIndex < 0)
        return -1;
    try {
        // Every seed of one call is written together, or none is.
        std::optional<gdb::EditSession> session;
        // A session is opened only when the workspace is not being edited yet. Inside an edit
        // already under way the rows join that edit, and saving it stays with whoever began it.
        if (!pWorkSpace->IsBeingEdited())
            session.emplace(pWorkSpace, false);
        // Keys are compared in code, so a key with any character finds its own row.
        const auto findRow = [&](std::string_view key) -> std::shared_ptr<gdb::Row> {
            // Reads the table from the start at each call and returns the first row whose key text
            // is exactly equal, letter case included, or null.
            auto cursor = table->Search();
            while (auto row = cursor->NextRow())
                if (row->ValueText(keyIndex) == key)
                    return row;
            return nullptr;
        };
        for (const auto& child : pLayerKeysNode.ChildNodes()) {
            if (!ConfigNodes::IsElement(child))
                continue;
            const std::string name = ConfigNodes::AttributeOf(child, KeyName(common::E_Name));
            const std::string value = ConfigNodes::AttributeOf(child, KeyName(common::E_Value));
            const Variant number(value);
            // Entries without a name, without a value or with a value that is not a number are
            // passed over; they neither stop the run nor count.
            if (name.empty() || value.empty() || !number.IsNumeric())
                continue;
            // An existing row keeps its seed, since numbers may already have been given out from
            // it. A key listed twice in the configuration is likewise meant to be stored once,
            // with its first value.
            if (findRow(name))
                continue;
            auto row = table->CreateRow();
            row->SetValue(keyIndex, Variant(name));
            row->SetValue(idIndex, Variant(number.ToDouble() + offset));
            row->Store();
            ++count;
        }
        // The offset is added to the present seed, and a null seed counts as 0. With nRID 3 a seed
        // of 0 becomes 30000000; with nRID 0 a seed that is set stays as it is.
        if (auto others = findRow("OTHERS")) {
            const Variant seed = others->Value(idIndex);
            others->SetValue(idIndex, Variant(seed.IsNull() ? offset : seed.ToDouble() + offset));
            others->Store();
        }
        // Save is reached only after every row was stored. An exception leaves the block before
        // it, and the session ends without being saved.
        if (session)
            session->Save();
        return count;
    } catch (const std::exception&) {
        return -100;
    }
}

void QvProgWorkMgr::ReadyIdentifierTables(const WorkspacePtr& pWorkSpace, QvLayer& output,
                                          std::string_view sConfigName)
{
    if (!pWorkSpace)
        return;
    // The numbering of the output's features reads the tables of the workspace they are stored
    // in: without them the first stored feature fails, after the user answered every dialog.
    CreateUniqueIdTables(pWorkSpace, "NERINIDTABLE", "LAYERKEYTABLE", "LAYERKEY", "NERINID",
                         "LAYERNAME", sConfigName);
    // Layer keys are recorded only for an output that has one, and not in a shapefile folder.
    // UpdateLayerKey asks for the tables once more, but finds them made and does not seed them
    // again.
    if (pWorkSpace->Kind() != gdb::WorkspaceKind::ShapefileFolder && !output.LayerKey().empty())
        UpdateLayerKey(pWorkSpace, &output, sConfigName, "NERINIDTABLE", "LAYERKEYTABLE",
                       "LAYERKEY", "NERINID", "LAYERNAME");
}

// Records which layer name uses which key, one row for each pair. Every path returns 0, so the
// result does not tell whether a row was written.
std::int16_t
QvProgWorkMgr::UpdateLayerKey(const WorkspacePtr& pWorkSpace, QvLayer* pQvLayer,
                              std::string_view sConfigName, std::string_view UniqueIdTableName,
                              std::string_view LayerKeyTableName, std::string_view LayerKeyFld,
                              std::string_view UniqueIdFld, std::string_view LayerNameFld)
{
    try {
        if (!pWorkSpace || !pQvLayer || !m_utils)
            return 0;
        const std::string key = pQvLayer->LayerKey();
        const std::string name = pQvLayer->Name();
        if (key.empty())
            return 0;
        // The tables are asked for before the key table is opened, so a workspace that has none
        // yet can take the pair at once.
        CreateUniqueIdTables(pWorkSpace, UniqueIdTableName, LayerKeyTableName, LayerKeyFld,
                             UniqueIdFld, LayerNameFld, sConfigName);
        auto table = m_utils->GetpTableInWorkspace(pWorkSpace, LayerKeyTableName);
        if (!table)
            return 0;
        const int keyIndex = FieldIndex(*table, LayerKeyFld);
        const int nameIndex = FieldIndex(*table, LayerNameFld);
        if (keyIndex < 0 || nameIndex < 0)
            return 0;
        auto cursor = table->Search();
        // Key and name must both match for the pair to count as recorded. After CATCH/Catchment, a
        // call with CATCH/Catchment2 adds a second row, while repeating either pair adds nothing.
        while (auto row = cursor->NextRow())
            if (row->ValueText(keyIndex) == key && row->ValueText(nameIndex) == name)
                return 0;
        auto row = table->CreateRow();
        row->SetValue(keyIndex, Variant(key));
        row->SetValue(nameIndex, Variant(name));
        row->Store();
    } catch (const std::exception&) {
        // the pair is recorded another time; nothing is reported
    }
    return 0;
}

} // namespace framework
