#include "platform/outside/UniqueIdMgr.h"

#include "platform/com/ClassId.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

namespace platform::outside
{
namespace
{

constexpr const char* kSource = "Tallyhold9.UniqueIdMgr";

std::string Normalised(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    std::string result(text.substr(first, last - first + 1));
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

std::shared_ptr<gdb::Table> TryOpenTable(gdb::Workspace& workspace, std::string_view name)
{
    if (!workspace.Exists(name, gdb::DatasetType::Table))
        return nullptr;
    return workspace.OpenTable(name);
}

[[noreturn]] void Fail(const std::string& layerName, const std::string& why)
{
    throw platform::Error(errors::kDatabase, kSource,
                          "No identifiers could be reserved for the layer \"" + layerName +
                              "\": " + why);
}

// Raises the seed of a key by count and gives the first identifier of the block.
double Reserve(gdb::Table& idTable, const std::string& layerKey, std::int32_t count,
               const std::string& layerName)
{
    const int keyField = idTable.FindField("LAYERKEY");
    const int idField = idTable.FindField("NERINID");
    if (keyField < 0 || idField < 0)
        Fail(layerName, "the table NERINIDTABLE lacks the field LAYERKEY or NERINID.");

    // Keys are matched without regard to case, as the framework stores them in either case.
    std::shared_ptr<gdb::Row> seedRow;
    {
        auto cursor = idTable.Search();
        while (auto row = cursor->NextRow()) {
            if (Normalised(row->ValueText(keyField)) == Normalised(layerKey)) {
                seedRow = row;
                break;
            }
        }
    }
    double last = 0.0;
    if (!seedRow) {
        seedRow = idTable.CreateRow();
        seedRow->SetValue(keyField, com::Variant(layerKey));
    } else {
        const com::Variant value = seedRow->Value(idField);
        last = value.IsNull() || value.IsEmpty() ? 0.0 : std::floor(value.ToDouble());
    }
    const double newLast = last + count;
    if (newLast > std::numeric_limits<std::int32_t>::max())
        Fail(layerName, "the identifiers of the key \"" + layerKey + "\" are used up.");
    seedRow->SetValue(idField, com::Variant(newLast));
    seedRow->Store();
    return last + 1;
}

} // namespace

std::string TableUniqueIdGen::LayerKeyOf(gdb::Workspace& workspace, std::string_view layerName)
{
    auto keyTable = TryOpenTable(workspace, kKeyTable);
    if (!keyTable)
        return kOthers;
    const int nameField = keyTable->FindField("LAYERNAME");
    const int keyField = keyTable->FindField("LAYERKEY");
    if (nameField < 0 || keyField < 0)
        return kOthers;
    const std::string wanted = Normalised(layerName);
    auto cursor = keyTable->Search();
    while (auto row = cursor->NextRow()) {
        if (Normalised(row->ValueText(nameField)) == wanted) {
            const std::string key = row->ValueText(keyField);
            if (!Normalised(key).empty())
                return key;
        }
    }
    return kOthers;
}

std::int32_t TableUniqueIdGen::GetUniqueIds(const std::string& LayerName,
                                            std::shared_ptr<gdb::Table>& pTable, std::int32_t nRecs,
                                            std::vector<double>& dArray,
                                            const com::ObjectPtr& /*dOtherParams*/)
{
    dArray.clear();
    if (nRecs <= 0)
        return 0;
    if (!pTable)
        Fail(LayerName, "no table was given.");
    auto workspace = pTable->GetWorkspace();
    if (!workspace)
        Fail(LayerName, "the table has no workspace.");
    auto idTable = TryOpenTable(*workspace, kIdTable);
    if (!idTable)
        Fail(LayerName, "the workspace holds no table NERINIDTABLE.");

    const std::string layerKey = LayerKeyOf(*workspace, LayerName);
    double first = 0.0;
    if (workspace->IsBeingEdited()) {
        gdb::EditOperation operation(workspace);
        first = Reserve(*idTable, layerKey, nRecs, LayerName);
        operation.Stop("Reserve Unique Ids");
    } else {
        first = Reserve(*idTable, layerKey, nRecs, LayerName);
    }
    dArray.reserve(static_cast<std::size_t>(nRecs));
    for (std::int32_t i = 0; i < nRecs; ++i)
        dArray.push_back(first + i);
    return static_cast<std::int32_t>(dArray.back());
}

std::int32_t TableUniqueIdGen::GetUniqueId(const std::string& datasetName,
                                           std::shared_ptr<gdb::Table> pTable)
{
    std::vector<double> ids;
    return GetUniqueIds(datasetName, pTable, 1, ids);
}

UniqueIdMgr::UniqueIdMgr() : m_server(std::make_shared<TableUniqueIdGen>()) {}

void UniqueIdMgr::Startup(const com::ObjectPtr& /*initializationData*/) {}

void UniqueIdMgr::Shutdown() {}

void UniqueIdMgr::SetUniqueIdServer(std::shared_ptr<IUniqueIdGen> server)
{
    if (!server)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The unique-identifier manager needs a generator.");
    m_server = std::move(server);
}

void RegisterComponents(com::ComponentRegistry& registry, host::ComponentCategories& categories)
{
    registry.Register(UniqueIdMgr::kProgId,
                      [] { return com::ObjectPtr(std::make_shared<UniqueIdMgr>()); });
    registry.AddAlias(UniqueIdMgr::kOldProgId, UniqueIdMgr::kProgId);
    categories.Add(host::ComponentCategories::kExtensions, UniqueIdMgr::kProgId);
}

std::shared_ptr<UniqueIdMgr> FindUniqueIdMgr(const host::Application& application,
                                             std::string_view progId)
{
    for (const std::string_view id : {progId, std::string_view(UniqueIdMgr::kProgId),
                                      std::string_view(UniqueIdMgr::kOldProgId)}) {
        if (auto found = std::dynamic_pointer_cast<UniqueIdMgr>(
                application.FindExtensionByCLSID(com::ClassId::FromProgId(id))))
            return found;
    }
    return nullptr;
}

} // namespace platform::outside
