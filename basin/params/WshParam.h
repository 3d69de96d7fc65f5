#pragma once

#include "basin/params/IWshParamOp.h"
#include "platform/com/Object.h"
#include "platform/raster/RasterDataset.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework
{
class QvField;
class QvFields;
} // namespace framework

namespace basin::params
{

/// One watershed parameter at run time: the keys it fills (field names), the option type of each
/// key (the definition's COMPMETHOD), the value raster and, for methods no statistic of one
/// raster can express, an operation.
class WshParam final : public platform::com::Object
{
  public:
    std::int16_t nKeys = 0;
    std::string sKeys;
    std::string sOptTypes;
    /// The value the last Evaluate recorded; not cleared between evaluations.
    std::string Value;

    const std::string& GetOptType() const noexcept { return m_optType; }
    void SetGetOptType(std::string text) { m_optType = std::move(text); }
    /// The definition of the collection whose Name equals Name().
    std::shared_ptr<framework::QvField> GetQvField(const framework::QvFields& cQvFields) const;
    const std::optional<platform::raster::RasterDataset>& GetRaster() const noexcept
    {
        return m_raster;
    }
    const std::string& Name() const noexcept { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::shared_ptr<IWshParamOp>& pOperator() const noexcept { return m_operator; }
    void SetpOperator(std::shared_ptr<IWshParamOp> op) { m_operator = std::move(op); }

    /// Splits keys and option types at FieldSeperator (a text without it gives one element).
    /// Inline, as the rest of the set-up is, so that a deliverable that creates the object by
    /// ProgID can prepare it through this header alone.
    void init(const std::string& sKeysIn, const std::string& sOptTypesIn)
    {
        sKeys = sKeysIn;
        sOptTypes = sOptTypesIn;
        m_keys = Split(sKeys, m_separator);
        m_optTypes = Split(sOptTypes, m_separator);
        nKeys = std::int16_t(m_keys.size());
    }

    /// Computes the parameter over one zone and writes it into the definitions' Value (the
    /// definition of each key looked up by Name in cQvFields). By the zonal statistics of the
    /// value raster over the zone, else by the band statistics of the raster masked by the zone,
    /// else by the cell under the polygon's centroid; or by the operation. Unit messages go to
    /// "MSG" of dSupportingData. Returns Value, or "<number>, <description>" when an error
    /// stopped it.
    std::string Evaluate(const platform::raster::RasterDataset* pZonalRaster,
                         framework::QvFields& cQvFields, bool bIgnorNoData = false,
                         const std::string& ZonalKeyField = {},
                         framework::common::dCollection* dSupportingData = nullptr,
                         platform::geometry::Geometry* pZonalShp = nullptr);

    const std::vector<std::string>& ArrKeys() const noexcept { return m_keys; }
    /// Replaces the keys; nKeys and sKeys stay as they were.
    void SetKey(std::vector<std::string> keys) { m_keys = std::move(keys); }
    const std::string& FieldSeperator() const noexcept { return m_separator; }
    void SetFieldSeperator(std::string separator) { m_separator = std::move(separator); }
    const std::vector<std::string>& ArrOptTypes() const noexcept { return m_optTypes; }
    void SetArrOptTypes(std::vector<std::string> types) { m_optTypes = std::move(types); }
    const std::optional<platform::raster::RasterDataset>& pRaster() const noexcept
    {
        return m_raster;
    }
    void SetpRaster(std::optional<platform::raster::RasterDataset> raster)
    {
        m_raster = std::move(raster);
        m_values.reset();
    }

  private:
    std::string m_optType;
    std::string m_name;
    std::shared_ptr<IWshParamOp> m_operator;
    std::vector<std::string> m_keys;
    std::vector<std::string> m_optTypes;
    std::string m_separator = ",";
    std::optional<platform::raster::RasterDataset> m_raster;
    /// The value raster's cells, read on first use and kept for the run's later watersheds.
    std::shared_ptr<const platform::raster::AnyGrid> m_values;

    const platform::raster::AnyGrid& Values();

    static std::vector<std::string> Split(const std::string& text, const std::string& separator)
    {
        std::vector<std::string> parts;
        if (separator.empty()) {
            parts.push_back(text);
            return parts;
        }
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = text.find(separator, start);
            if (at == std::string::npos) {
                parts.push_back(text.substr(start));
                return parts;
            }
            parts.push_back(text.substr(start, at - start));
            start = at + separator.size();
        }
    }
};

} // namespace basin::params
