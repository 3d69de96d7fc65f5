#pragma once

#include "platform/com/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{
class QvFields;
class TrnField;
class TrnFields;
} // namespace framework
namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class Table;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
class Layer;
}

namespace exchange
{

/// One copy of a source dataset (a feature class or a stand-alone table) into a target dataset of
/// the same kind: the names, the resolved objects on both sides, the field mappings, the key
/// field, the where clause, the operation type, the fields left out and free parameters.
class TrnLayer : public platform::com::Object
{
  public:
    TrnLayer();

    std::string DatasetName;
    /// Add-to-map bits of this layer (1 source, 2 target); -1 unset.
    std::int16_t Add2Map = -1;
    /// The resolved source table (for a feature class, the class itself) and target.
    std::shared_ptr<platform::gdb::Table> pFromTable;
    std::shared_ptr<platform::gdb::Table> pToTable;
    std::shared_ptr<platform::gdb::Workspace> pFromWorkspace;
    std::shared_ptr<platform::gdb::Workspace> pToWorkspace;
    std::string ParamSep = ";";
    std::string KeyValueSep = "=";

    /// The names default to FromLayer + "-" + ToLayer at their first reading, then stay.
    const std::string& TagName();
    void SetTagName(std::string value) { m_tagName = std::move(value); }
    const std::string& Name();
    void SetName(std::string value) { m_name = std::move(value); }
    /// The path of the workspace object when one is set (and then kept), else the text.
    const std::string& FromWorkspace();
    void SetFromWorkspace(std::string value) { m_fromWorkspace = std::move(value); }
    const std::string& ToWorkspace();
    void SetToWorkspace(std::string value) { m_toWorkspace = std::move(value); }
    std::string FromLayer;
    std::string ToLayer;

    const std::shared_ptr<platform::host::Layer>& pFromLayer() const noexcept
    {
        return m_fromLayer;
    }
    /// Setting a valid layer also sets pFromTable to its feature class.
    void SetpFromLayer(std::shared_ptr<platform::host::Layer> layer);
    const std::shared_ptr<platform::host::Layer>& pToLayer() const noexcept { return m_toLayer; }
    void SetpToLayer(std::shared_ptr<platform::host::Layer> layer);

    std::shared_ptr<framework::TrnFields> Fields;
    std::string AdditionalParams;
    std::shared_ptr<framework::TrnField> KeyField;
    std::shared_ptr<framework::QvFields> ExcludedFields;
    std::shared_ptr<framework::QvFields> RemovedFields;
    bool CopyShape = true;

    /// Read back trimmed; the stored text stays as written.
    std::string Where() const;
    void SetWhere(std::string value) { m_where = std::move(value); }
    const std::string& StoredWhere() const noexcept { return m_where; }
    /// A negative value is stored as 0.
    std::int16_t OperationType() const noexcept { return m_operationType; }
    void SetOperationType(std::int32_t value);
    std::int16_t HasHeader() const noexcept { return m_hasHeader; }
    void SetHasHeader(std::int32_t value);

    /// Resolves the field mappings against both tables when both are set.
    void UpdateFieldIndex();
    /// Resolves the key field against the two tables (positions and quotes).
    void SetKeyFieldIndex(const platform::gdb::Table* pTbFrom, const platform::gdb::Table* pTbTo);
    /// A copy of the settings; the mappings, key field and field lists are shared, not copied.
    std::shared_ptr<TrnLayer> Clone();
    /// The parsed additional parameters (cached after the first parse unless bRecalculate).
    std::shared_ptr<framework::common::dCollection>
    GetAdditionalParams(std::string sParams = {}, std::string ParameterSep = {},
                        std::string KeyValueSepIn = {}, bool bRecalculate = false);
    std::string toString(std::string_view LeadingSpaces = {});

  private:
    std::string m_tagName, m_name, m_fromWorkspace, m_toWorkspace, m_where;
    std::shared_ptr<platform::host::Layer> m_fromLayer, m_toLayer;
    std::int16_t m_operationType = -1;
    std::int16_t m_hasHeader = 0;
    std::shared_ptr<framework::common::dCollection> m_params;
};

/// The transfer layers of a run in insertion order, keyed without regard to case.
class TrnLayers : public platform::com::Object
{
  public:
    using Pointer = std::shared_ptr<TrnLayer>;
    /// False (the collection unchanged) when the key is taken.
    bool Add(Pointer oTrnLayer, std::string_view sKey = {});
    /// By key, or by 1-based position; nothing when missing.
    Pointer Item(std::string_view key) const;
    Pointer Item(std::int32_t position) const;
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_items.size()); }
    void Remove(std::string_view key);
    void Remove(std::int32_t position);
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    std::string toString(std::string_view LeadingSpaces = {}) const;
    std::string HeaderString;

  private:
    std::vector<Pointer> m_items;
    std::vector<std::string> m_keys; // upper-cased, "" for none
};

} // namespace exchange
