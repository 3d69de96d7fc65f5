/*
 * Hands out blocks of consecutive identifiers by raising a counter row in an identifier table. The
 * constructor reads the settings through init and connects early if they name a connection. Each
 * reservation then settles its settings and workspace, checks the layer-key table and leaves
 * finding the key and raising the counter to ReserveCounterBlock. The generator's own connection
 * stays in m_connection until the settings name another. A failed init leaves m_initError, which
 * stops reservations and key look-ups until init succeeds.
 */
#include "uniqueid/UniqueIDGen.h"

#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "uniqueid/Serialith9Context.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace uniqueid
{

namespace gdb = platform::gdb;
using platform::com::Variant;

namespace
{

constexpr const char* kSource = "Serialith9.UniqueIDGen";

// Text of blanks alone gives an empty string, which callers take as a value not given.
std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string Upper(std::string text)
{
    // The unsigned char matters: toupper is undefined for the negative values that a plain char
    // can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

[[noreturn]] void Fail(std::int32_t number, const std::string& description)
{
    throw platform::Error(number, kSource, description);
}

// A connection text that would put a password into the settings file or a message.
bool HoldsPassword(const std::string& connection)
{
    // Upper case catches "Password=" and "pwd=" alike. The word PASSWORD counts anywhere in the
    // text, even within a folder name.
    const std::string upper = Upper(connection);
    return upper.find("PASSWORD") != std::string::npos || upper.find("PWD=") != std::string::npos;
}

} // namespace

UniqueIDGen::UniqueIDGen() : m_folder(Serialith9Context::Instance().LibraryFolder())
{
    // Must come before init, which reads through m_params.
    m_params.SetAppIniName(std::filesystem::path(m_folder) / kIniName);
    init();
    // Without a named connection nothing is opened yet, since the workspace may come from the
    // table being numbered.
    if (!m_initError && !m_settings.connection.empty()) {
        try {
            m_connection = Connect(m_settings.connection);
        } catch (const platform::Error&) {
            // Every reservation tries again and reports why it cannot connect.
        }
    }
}

UniqueIDGen::~UniqueIDGen() = default;

std::string UniqueIDGen::GetConst(std::int32_t nKey)
{
    switch (nKey) {
    case E_UniqeIDField:
        return "UNIQUEIDFIELD";
    case E_UniqeIDTable:
        return "UNIQUEIDTABLE";
    case E_LayerKeyField:
        return "LAYERKEYFIELD";
    case E_LayerNameField:
        return "LAYERNAMEFIELD";
    case E_LayerKeyTable:
        return "LAYERKEYTABLE";
    case E_Workspace:
        return "WORKSPACE";
    case E_AdoCon:
        return "ADOCON";
    case E_AdoConString:
        return "ADOCONSTRING";
    default:
        return {};
    }
}

bool UniqueIDGen::init()
{
    try {
        // Reading into fresh settings leaves m_settings untouched when a read fails part way, and
        // returns a key removed from the file to its default.
        Settings read;
        const auto take = [this](const char* key, std::string& setting) {
            const std::string value = Trim(m_params.GetValue(kSection, key, ""));
            if (!value.empty())
                setting = value;
        };
        take("Connection", read.connection);
        take("UniqueIdTable", read.uniqueIdTable);
        take("UniqueIdField", read.uniqueIdField);
        take("LayerKeyField", read.layerKeyField);
        take("LayerKeyTable", read.layerKeyTable);
        take("LayerNameField", read.layerNameField);
        take("KeyNameField", read.keyNameField);
        take("KeyOthers", read.keyOthers);
        // Layer keys from GetKeyName are in upper case too, so "others" in the file means
        // "OTHERS".
        read.keyOthers = Upper(read.keyOthers);
        // Compared before m_settings is replaced; an unchanged name keeps the open connection.
        if (read.connection != m_settings.connection)
            m_connection.reset();
        m_settings = read;
        m_initError.reset();
        return true;
    } catch (const platform::Error& error) {
        // Counting with settings that could not be read might count in the wrong table.
        m_initError = std::make_shared<platform::Error>(
            error.Number(), kSource,
            "From UniqueIdGen.init: Err.num=" + std::to_string(error.Number()) + ", " +
                error.Description());
        return false;
    }
}

std::shared_ptr<gdb::Workspace> UniqueIDGen::Connect(const std::string& connection) const
{
    const std::string head = "Cannot connect to the UniqueId table.\r\n";
    // Checked before the path is built, because the message for a failed opening repeats the path.
    // This refusal leaves the connection text out.
    if (HoldsPassword(connection))
        Fail(platform::errors::kInvalidArgument,
             head + "The connection holds a password, which is refused: keep passwords in the "
                    "PostgreSQL password file (~/.pgpass).");
    std::filesystem::path path(connection);
    // A relative name starts at the library's folder, not the current directory: "ids.gpkg" with
    // the folder /opt/lib/ opens /opt/lib/ids.gpkg.
    if (path.is_relative())
        path = std::filesystem::path(m_folder) / path;
    try {
        return gdb::Workspace::Open(path.string());
    } catch (const platform::Error& error) {
        // Callers see kDatabase whatever number the opening gave; its description is kept.
        Fail(platform::errors::kDatabase, head + path.string() + "\r\n" + error.Description());
    }
}

std::shared_ptr<gdb::Workspace> UniqueIDGen::OwnWorkspace()
{
    // Connect throws before the assignment, so a failure is not remembered and the next call tries
    // again.
    if (!m_connection)
        m_connection = Connect(m_settings.connection.empty() ? std::string(kDefaultDatabase)
                                                             : m_settings.connection);
    return m_connection;
}

std::vector<std::string> UniqueIDGen::NamesOf(const std::string& layerName)
{
    const std::string name = Upper(Trim(layerName));
    if (name.empty())
        return {};
    // Only the first dot splits: "gis.Catchment" gives GIS.CATCHMENT and CATCHMENT, "a.b.c" gives
    // A.B.C and B.C. Without a dot the same name stands twice, which changes no search.
    const auto dot = name.find('.');
    return {name, dot == std::string::npos ? name : name.substr(dot + 1)};
}

std::shared_ptr<gdb::Table> UniqueIDGen::LayerKeyTable(gdb::Workspace& workspace,
                                                       const Settings& settings) const
{
    // The missing-field error is thrown inside this try, so it gets the same prefix as a table
    // that cannot be opened.
    try {
        auto table = workspace.OpenTable(settings.layerKeyTable);
        for (const std::string& field : {settings.layerNameField, settings.keyNameField})
            if (table->FindField(field) < 0)
                Fail(platform::errors::kNotFound, "The table \"" + table->Name() + "\" of \"" +
                                                      workspace.PathName() + "\" has no field \"" +
                                                      field + "\".");
        return table;
    } catch (const platform::Error& error) {
        Fail(error.Number(),
             "From GetAdoCon: " + std::to_string(error.Number()) + ", " + error.Description());
    }
}

std::string UniqueIDGen::GetKeyName(const std::string& strLayerName)
{
    if (m_initError)
        throw *m_initError;
    const auto table = LayerKeyTable(*OwnWorkspace(), m_settings);
    const auto names = NamesOf(strLayerName);
    const int nameField = table->FindField(m_settings.layerNameField);
    const int keyField = table->FindField(m_settings.keyNameField);
    try {
        auto cursor = table->Search();
        while (const auto row = cursor->NextRow()) {
            const std::string candidate = Upper(Trim(row->ValueText(nameField)));
            // The order of the rows decides, not that of the names: a row for CATCHMENT met before
            // one for GIS.CATCHMENT wins.
            if (std::find(names.begin(), names.end(), candidate) != names.end())
                return Upper(Trim(row->ValueText(keyField)));
        }
        return {};
    } catch (const platform::Error& error) {
        Fail(error.Number(),
             "From GetAdoCon: " + std::to_string(error.Number()) + ", " + error.Description());
    }
}

double UniqueIDGen::GetUniqueId(const std::string& LayerName,
                                const std::shared_ptr<gdb::Table>& pTable, std::int32_t nRecs,
                                const platform::com::ObjectPtr& dOtherParams)
{
    if (m_initError)
        throw *m_initError;
    // GetUniqueIds relies on this check too, as it turns nRecs into a vector size.
    if (nRecs <= 0)
        Fail(platform::errors::kInvalidArgument, "No identifiers were reserved for \"" + LayerName +
                                                     "\": " + std::to_string(nRecs) +
                                                     " identifiers cannot be reserved.");

    // What the caller passes holds for this call only: later calls count where they always did.
    Settings settings = m_settings;
    std::shared_ptr<gdb::Workspace> workspace;
    // An object of another type casts to null and is passed over like an absent one.
    if (const auto params =
            std::dynamic_pointer_cast<framework::common::dCollection>(dOtherParams)) {
        const auto take = [&params](std::int32_t key, std::string& setting) {
            const std::string value = Trim(params->GetValueString(GetConst(key)));
            if (!value.empty())
                setting = value;
        };
        // The key-name field and the fallback key have no override and stay as the settings give
        // them.
        take(E_LayerKeyField, settings.layerKeyField);
        take(E_UniqeIDField, settings.uniqueIdField);
        take(E_UniqeIDTable, settings.uniqueIdTable);
        take(E_LayerKeyTable, settings.layerKeyTable);
        take(E_LayerNameField, settings.layerNameField);
        const Variant given = params->GetValue(GetConst(E_AdoCon));
        if (given.IsObject())
            workspace = given.As<gdb::Workspace>();
        // The text counts only when no workspace object was given. Its connection serves this call
        // and never replaces m_connection.
        const std::string connection = Trim(params->GetValueString(GetConst(E_AdoConString)));
        if (!workspace && !connection.empty())
            workspace = Connect(connection);
    }
    // A workspace from the caller comes first, then the connection of the settings. The table's
    // workspace is asked only when the settings name none, and the default database serves when
    // there is no table either.
    if (!workspace)
        workspace = m_settings.connection.empty() && pTable
                        ? pTable->GetWorkspace()->KeeperOfTable(settings.uniqueIdTable)
                        : OwnWorkspace();

    // The layer's key is looked up in the same transaction as the counter is raised, so that
    // many processes counting at once never starve the look-up.
    LayerKeyTable(*workspace, settings);
    // The call above is made for its checks alone; the look-up gets names, not the opened table.
    const gdb::CounterKeyLookup lookup{settings.layerKeyTable, settings.layerNameField,
                                       settings.keyNameField, NamesOf(LayerName),
                                       settings.keyOthers};
    // With the counter at 3000 and nRecs 4, the block is 3001 to 3004 and its last is 3004.
    const gdb::CounterBlock block = workspace->ReserveCounterBlock(
        settings.uniqueIdTable, settings.layerKeyField, lookup, settings.uniqueIdField, nRecs);
    // No last value means no counter row for the key. The message names block.key, as the layer
    // name alone does not show which key was used.
    if (!block.last)
        Fail(platform::errors::kNotFound, LayerName + "'s Key: " + block.key +
                                              " does not exist in the " + settings.uniqueIdTable);
    // A double holds whole numbers exactly up to 2^53.
    return static_cast<double>(*block.last);
}

double UniqueIDGen::GetUniqueIds(const std::string& LayerName,
                                 const std::shared_ptr<gdb::Table>& pTable, std::int32_t nRecs,
                                 std::vector<double>& ids,
                                 const platform::com::ObjectPtr& dOtherParams)
{
    // Reserving first leaves ids as the caller passed it when the reservation throws.
    const double last = GetUniqueId(LayerName, pTable, nRecs, dOtherParams);
    ids.resize(static_cast<std::size_t>(nRecs));
    // Counts back from the last: with last 3004 and nRecs 4, the first is 3004 - 3 = 3001 and the
    // fourth is 3004.
    for (std::int32_t i = 0; i < nRecs; ++i)
        ids[static_cast<std::size_t>(i)] = last - (nRecs - 1 - i);
    return last;
}

} // namespace uniqueid
