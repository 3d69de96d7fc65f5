#pragma once

#include "platform/outside/IUniqueIdGen.h"
#include "uniqueid/clsGetParams.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform
{
class Error;
}
namespace platform::gdb
{
class Workspace;
}

namespace uniqueid
{

/// The keys of the optional parameter collection of GetUniqueId, spelled as they are.
enum ParamConst : std::int32_t {
    E_UniqeIDField = 0,
    E_UniqeIDTable = 1,
    E_LayerKeyField = 2,
    E_LayerNameField = 3,
    E_LayerKeyTable = 4,
    E_Workspace = 5,
    E_AdoCon = 6,
    E_AdoConString = 7,
};

/// The generator of unique identifiers behind the identifier manager ("Serialith9.UniqueIDGen").
/// It keeps one counter row per layer key in an identifier table (the last identifier given
/// out) and hands out blocks of consecutive identifiers by raising it with
/// Workspace::ReserveCounterBlock, so that concurrent processes never share an identifier.
///
/// Settings come from "Serialith9.ini" beside the library, section "UniqueIdGen"; a key that is
/// absent or empty keeps the framework's layout: the tables NERINIDTABLE (LAYERKEY, NERINID)
/// and LAYERKEYTABLE (LAYERNAME, LAYERKEY), the fallback key "OTHERS". "Connection" names the
/// workspace of the tables (a GeoPackage, a ".dembrel" connection file; relative to the
/// library's folder); empty, the workspace of the table being numbered; with no table either,
/// "corelane.gpkg" beside the library. A connection that fails is an error, never a fallback,
/// and a connection holding a password is refused.
///
/// Every failure throws platform::Error with the generator's text and reserves nothing.
class UniqueIDGen final : public platform::outside::IUniqueIdGen
{
  public:
    static constexpr const char* kProgId = "Serialith9.UniqueIDGen";
    static constexpr const char* kIniName = "Serialith9.ini";
    static constexpr const char* kSection = "UniqueIdGen";
    static constexpr const char* kDefaultDatabase = "corelane.gpkg";

    /// Reads the settings and connects; a failing connection is tried again at each
    /// reservation.
    UniqueIDGen();
    ~UniqueIDGen() override;

    /// Reserves nRecs identifiers for the layer's key and returns the last of them. The layer
    /// name's key comes from the layer-key table, read at each call; a blank name or one
    /// without a key uses the fallback key. dOtherParams, a dCollection, overrides settings for
    /// this call only: "UNIQUEIDFIELD", "UNIQUEIDTABLE", "LAYERKEYFIELD", "LAYERNAMEFIELD",
    /// "LAYERKEYTABLE" (non-empty texts), "ADOCON" (a workspace), "ADOCONSTRING" (a workspace
    /// path, used when "ADOCON" gives none).
    double GetUniqueId(const std::string& LayerName,
                       const std::shared_ptr<platform::gdb::Table>& pTable, std::int32_t nRecs,
                       const platform::com::ObjectPtr& dOtherParams = {}) override;
    /// As GetUniqueId, and ids becomes the block in ascending order.
    double GetUniqueIds(const std::string& LayerName,
                        const std::shared_ptr<platform::gdb::Table>& pTable, std::int32_t nRecs,
                        std::vector<double>& ids,
                        const platform::com::ObjectPtr& dOtherParams = {}) override;
    std::string UniqueIdFieldName() override { return m_settings.uniqueIdField; }
    bool CanUpdate(const std::string&) override { return true; }
    std::string UniqueIdTableName() override { return m_settings.uniqueIdTable; }
    std::string LayerKeyTableName() override { return m_settings.layerKeyTable; }

    /// The key text of a ParamConst value; "" for any other value.
    static std::string GetConst(std::int32_t nKey);
    /// Reads the settings again; false (and every reservation fails saying why) when the file
    /// cannot be read.
    bool init();
    /// The layer key of a layer name in the layer-key table of the generator's own connection:
    /// the first row whose layer name (trimmed, any case) equals the name or its part after
    /// the first "." gives its key in upper case; "" when none does.
    std::string GetKeyName(const std::string& strLayerName);

  private:
    struct Settings {
        std::string connection;
        std::string uniqueIdTable = "NERINIDTABLE";
        std::string uniqueIdField = "NERINID";
        std::string layerKeyField = "LAYERKEY";
        std::string layerKeyTable = "LAYERKEYTABLE";
        std::string layerNameField = "LAYERNAME";
        std::string keyNameField = "LAYERKEY";
        std::string keyOthers = "OTHERS";
    };

    std::shared_ptr<platform::gdb::Workspace> Connect(const std::string& connection) const;
    /// The connection of the settings, or corelane.gpkg beside the library without one.
    std::shared_ptr<platform::gdb::Workspace> OwnWorkspace();
    /// The layer-key table with its two fields; throws the "From GetAdoCon: " error.
    std::shared_ptr<platform::gdb::Table> LayerKeyTable(platform::gdb::Workspace& workspace,
                                                        const Settings& settings) const;
    /// The names a layer name's key is found by: the name and its part after the first ".",
    /// trimmed and in upper case; none for a blank name.
    static std::vector<std::string> NamesOf(const std::string& layerName);

    std::string m_folder;
    clsGetParams m_params;
    Settings m_settings;
    std::shared_ptr<platform::Error> m_initError;
    std::shared_ptr<platform::gdb::Workspace> m_connection;
};

} // namespace uniqueid
