/*
 * Computes the configured parameters of one watershed from one value raster and writes them into
 * the field definitions. Evaluate tries its sources in order: zonal statistics over the zone
 * raster, then statistics of the raster masked by the zone, then the single cell under the
 * watershed's centre; without a value raster only the operator can deliver. Keys and option types
 * are parallel lists, and the option type decides which statistic a key receives. Unit factors and
 * notes to the user are gathered along the way, the notes in the MSG entry of the supporting data.
 */
#include "basin/params/WshParam.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/host/MouseCursor.h"

namespace basin::params
{

namespace
{

using platform::com::Variant;

// Lets a running host handle its pending events; without a host it does nothing, so the evaluation
// also works outside one.
void DoEvents()
{
    if (const auto app = platform::host::Application::Running())
        app->DoEvents();
}

// Gives "number, description". Evaluate returns this text in place of a value when it fails, so
// its caller gets a failure as a string and not as an exception.
std::string ErrorText(const std::exception& e)
{
    return std::to_string(ErrorNumberOf(e)) + ", " + ErrorDescriptionOf(e);
}

// A statistic of the one row by its column name; nothing for a name that is no column.
std::optional<double> Column(const platform::analysis::ZonalStatisticsRow& row,
                             const std::string& name)
{
    // Names are compared exactly, in upper case. A type such as PERCENT or CUSTTYPE yields
    // nothing, and Evaluate then goes on to the share or to the operator.
    if (name == "COUNT")
        return double(row.count);
    if (name == "AREA")
        return row.area;
    if (name == "MIN")
        return row.minimum;
    if (name == "MAX")
        return row.maximum;
    if (name == "RANGE")
        return row.range;
    if (name == "MEAN")
        return row.mean;
    if (name == "STD")
        return row.std;
    if (name == "SUM")
        return row.sum;
    return std::nullopt;
}

// The unit handling of one evaluation: the factors stay in force for later keys of the call.
struct Units {
    double dUnitConv = 1.0;
    double zFactor = 1.0;

    // The full factor for heights. Both parts start at 1, so a value passes through unchanged
    // until a definition with UNITS has been read.
    double Value() const { return dUnitConv * zFactor; }
};

void AddOnce(framework::common::dCollection& data, const std::string& message)
{
    std::string msg = data.GetValueString("MSG");
    // Tests for a substring, so repeated evaluations sharing one collection do not pile up the
    // same note. A message that happens to be part of a longer one already there also counts as
    // present.
    if (msg.find(message) != std::string::npos)
        return;
    AppendLine(msg, message);
    data.SetValue(Variant(msg), "MSG");
}

} // namespace

std::shared_ptr<framework::QvField> WshParam::GetQvField(const framework::QvFields& cQvFields) const
{
    // Looks up by the parameter's own name, whereas Evaluate goes through the keys. The result can
    // be null, as the checks in Evaluate show.
    return cQvFields.GetQvFieldByName(m_name);
}

const platform::raster::AnyGrid& WshParam::Values()
{
    // Reads the raster on first use and keeps the grid, so evaluating many watersheds costs one
    // read. m_raster must be set; Evaluate gets here only after it has dealt with the case without
    // a raster.
    if (!m_values)
        m_values = std::make_shared<const platform::raster::AnyGrid>(m_raster->Read());
    return *m_values;
}

// Returns Value, or the error text on failure. Value holds the raw figure before unit conversion,
// while the fields receive the converted one: a mean of 100 with factors 3 and 1 gives "100" in
// Value and 300 in the field. The masked and centre-cell paths write the fields only, and Value
// changes there just when the operator is called. The unnamed string argument is not used.
std::string WshParam::Evaluate(const platform::raster::RasterDataset* pZonalRaster,
                               framework::QvFields& cQvFields, bool bIgnorNoData,
                               const std::string&, framework::common::dCollection* dSupportingData,
                               platform::geometry::Geometry* pZonalShp)
{
    if (const auto app = platform::host::Application::Running())
        app->GetMouseCursor().SetCursor(2);
    // Local objects take the place of null arguments so that the code below can use references.
    // Unit conversion and the centre-cell path still test the pointers, since they need the
    // caller's own objects.
    framework::common::dCollection localData;
    platform::geometry::Geometry localShape;
    framework::common::dCollection& data = dSupportingData ? *dSupportingData : localData;
    platform::geometry::Geometry& shape = pZonalShp ? *pZonalShp : localShape;
    Units units;
    const std::string rasterName = m_raster ? m_raster->Name() : std::string();

    // Reads UNITS of a definition; with a unit the factors are replaced and the notes added.
    const auto applyUnits = [&](framework::QvField& field, const std::string& key, bool reasonM1,
                                bool wantZNote) {
        const std::string unit = field.GetAdditionalParams()->GetValueString("UNITS");
        // The factors stay as an earlier key left them, so the order of the keys matters: after a
        // key that set a factor of 3, a key without UNITS is multiplied by 3 as well.
        if (unit.empty())
            return;
        // The notes about a conversion have to reach the caller. In the local collection they
        // would be lost, so a unit without a caller's collection is an error.
        if (!dSupportingData)
            throw platform::Error(platform::errors::kInvalidArgument, "WshParam.Evaluate",
                                  "The supporting data is needed to convert parameter " + key +
                                      " to " + unit + ".");
        std::string reason, zNote;
        ExtractParams::GetDatasetLinearUnitConv(*m_raster, unit, units.dUnitConv, &units.zFactor,
                                                &reason, &zNote);
        if (!reason.empty())
            AddOnce(data, "Unit conversion was not performed for parameter " + key + " because " +
                              reason + (reasonM1 ? "" : " ") + "for the raster " + rasterName +
                              ".");
        if (wantZNote && !zNote.empty())
            AddOnce(data, key +
                              " computed with the assumption that Z-unit=XY unit for the raster " +
                              rasterName + ".");
        // Writes MSG back as it is, so the entry is set even if no note was added.
        data.SetValue(Variant(data.GetValueString("MSG")), "MSG");
    };
    const auto callOperator = [&](framework::QvField& field) {
        if (!m_operator)
            return;
        // The operator reports its result through the field, from which Value is then taken. It
        // gets a null raster if the parameter has none, and the shape and data are the caller's or
        // the local ones.
        m_operator->Evaluate(field, m_raster ? &*m_raster : nullptr, pZonalRaster, shape, data);
        Value = field.Value();
    };
    const auto optTypeOf = [&](std::size_t i) -> const std::string& {
        // Fewer option types than keys ends the call with an error text; fields written for
        // earlier keys keep their values.
        if (i >= m_optTypes.size())
            throw platform::Error(platform::errors::kInvalidArgument, "WshParam.Evaluate",
                                  "The key " + m_keys[i] + " has no option type.");
        return m_optTypes[i];
    };

    try {
        if (!m_raster) {
            // Without a raster there are no statistics, so the option types are not consulted and
            // the operator alone can fill the fields.
            for (const std::string& key : m_keys)
                if (auto field = cQvFields.GetQvFieldByName(key); field && m_operator)
                    callOperator(*field);
            return Value;
        }

        // Table path: the statistics of the value raster over the one zone, on the zone
        // raster's lattice.
        std::vector<platform::analysis::ZonalStatisticsRow> rows;
        std::optional<platform::raster::AnyGrid> zones;
        platform::analysis::AnalysisEnvironment env;
        if (pZonalRaster) {
            try {
                zones = pZonalRaster->Read();
                // Taking the environment from the zone raster makes its lattice the one on which
                // cells are counted.
                env = platform::analysis::AnalysisEnvironment::FromGrid(
                    platform::raster::GeometryOf(*zones), pZonalRaster->GetSpatialReference().wkt);
                rows =
                    platform::analysis::ZonalStatisticsAsTable(*zones, Values(), bIgnorNoData, env);
            } catch (const std::exception&) {
                // A failure here is not final. If the zones were read, the masked-raster path
                // follows; if not, the centre cell is tried.
                rows.clear();
            }
        }
        if (!rows.empty()) {
            DoEvents();
            const auto& row = rows.front();
            // A missing cell height means square cells: a size of 10 alone gives 100.
            const double cellArea =
                env.cellSize ? *env.cellSize * env.cellHeight.value_or(*env.cellSize) : 0.0;
            for (std::size_t i = 0; i < m_keys.size(); ++i) {
                auto field = cQvFields.GetQvFieldByName(m_keys[i]);
                if (!field)
                    continue;
                const std::string& optType = optTypeOf(i);
                if (optType == "AREA") {
                    // AREA sums cell values, so a raster of ones and zeros yields the area of the
                    // ones. With a sum of 250, a cell area of 100 and a factor of 0.001, the field
                    // gets 250 * 100 * 0.001 * 0.001 = 0.025. The factor enters twice because it
                    // is one of length, and the z factor stays out.
                    Value = NumberText(row.sum);
                    applyUnits(*field, m_keys[i], false, false);
                    // The cells counted are the zone lattice's cells, so their area is that
                    // lattice's cell area, whatever the value raster's own cell size.
                    field->SetValue(
                        NumberText(units.dUnitConv * (row.sum * cellArea * units.dUnitConv)));
                    continue;
                }
                applyUnits(*field, m_keys[i], true, true);
                if (const auto value = Column(row, optType)) {
                    Value = NumberText(*value);
                    field->SetValue(NumberText(*value * units.Value()));
                    if (optType == "RANGE") {
                        // The ends of the range go into the field's parameters with the same
                        // factor as the range, so the three figures agree in unit.
                        auto params = field->GetAdditionalParams();
                        params->SetValue(Variant(NumberText(row.minimum * units.Value())),
                                         "MINVALUE");
                        params->SetValue(Variant(NumberText(row.maximum * units.Value())),
                                         "MAXVALUE");
                    }
                } else if (const std::string code = Upper(Trim(optType));
                           code == "PERCENT" || code == "FRACTION") {
                    if (row.count == 0)
                        throw platform::Error(
                            platform::errors::kInvalidArgument, "WshParam.Evaluate",
                            "Division by zero: no cell counted for " + m_keys[i] + ".");
                    // With a sum of 30 over 120 cells the share is 0.25: Value gets 0.25, and the
                    // field gets 25 for PERCENT or 0.25 for FRACTION. This holds only for a raster
                    // of ones and zeros.
                    const double share = row.sum / double(row.count);
                    Value = NumberText(share);
                    field->SetValue(NumberText(optType == "PERCENT" ? share * 100.0 : share));
                } else {
                    callOperator(*field);
                }
            }
            return Value;
        }

        // Masked-raster path: the band statistics of the value raster inside the zone.
        if (zones) {
            // Cells outside the zone become null and drop out of the statistics. If no valid
            // statistics result, control passes on to the centre cell.
            const platform::raster::AnyGrid masked =
                platform::analysis::SetNull(platform::analysis::IsNull(*zones, env), Values(), env);
            double cellSize = 0;
            platform::raster::Extent extent;
            GridStatistics stats;
            if (ExtractParams::GetGridProp(&masked, cellSize, extent, stats) && stats.valid) {
                for (std::size_t i = 0; i < m_keys.size(); ++i) {
                    const std::string& optType = optTypeOf(i);
                    // Units are not applied here; the operator receives the field definition and
                    // can read them itself.
                    if (Upper(Trim(optType)) == "CUSTTYPE") {
                        if (auto field = cQvFields.GetQvFieldByName(m_keys[i]))
                            callOperator(*field);
                        continue;
                    }
                    auto field = cQvFields.GetQvFieldByName(m_keys[i]);
                    // Stricter than the table path, which skips a key without a definition; here
                    // it ends the call with an error text.
                    if (!field)
                        throw platform::Error(platform::errors::kNotFound, "WshParam.Evaluate",
                                              "No field definition is named " + m_keys[i] + ".");
                    applyUnits(*field, m_keys[i], false, true);
                    const double f = units.Value();
                    if (optType == "STD")
                        field->SetValue(NumberText(stats.std * f));
                    else if (optType == "MIN")
                        field->SetValue(NumberText(stats.minimum * f));
                    else if (optType == "MAX")
                        field->SetValue(NumberText(stats.maximum * f));
                    else if (optType == "MEAN")
                        field->SetValue(NumberText(stats.mean * f));
                    else if (optType == "RANGE") {
                        field->SetValue(NumberText((stats.maximum - stats.minimum) * f));
                        auto params = field->GetAdditionalParams();
                        params->SetValue(Variant(NumberText(stats.minimum * f)), "MINVALUE");
                        params->SetValue(Variant(NumberText(stats.maximum * f)), "MAXVALUE");
                    }
                }
                return Value;
            }
        }

        // Centre-pixel path: the cell under the watershed's centre.
        if (!pZonalShp || shape.IsEmpty())
            return Value;
        // A shape that is not a polygon has its envelope turned into one, and the middle of that
        // is used.
        const platform::geometry::Point centre =
            shape.Type() == platform::geometry::GeometryType::Polygon
                ? shape.Centroid()
                : platform::geometry::Geometry::MakePolygon(shape.GetEnvelope()).Centroid();
        const auto pixel = IdentifyRaster(*m_raster, centre.x, centre.y);
        // No cell under the centre leaves the fields untouched and is not treated as an error.
        if (!pixel)
            return Value;
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            auto field = cQvFields.GetQvFieldByName(m_keys[i]);
            if (!field)
                continue;
            const std::string& optType = optTypeOf(i);
            const auto number = NumberOf(*pixel);
            // A single cell has no spread, so both are 0 without looking at its value.
            if (optType == "STD" || optType == "RANGE") {
                field->SetValue("0");
            } else if (optType == "FRACTION") {
                // One cell is either wholly in or wholly out, so the share is 0 or 1, and 0 or 100
                // for PERCENT. A cell text that is not a number leaves the field as it was.
                if (number)
                    field->SetValue(*number > 0 ? "1" : "0");
            } else if (optType == "PERCENT") {
                if (number)
                    field->SetValue(*number > 0 ? "100" : "0");
            } else {
                applyUnits(*field, m_keys[i], false, true);
                if (!number)
                    throw platform::Error(platform::errors::kTypeMismatch, "WshParam.Evaluate",
                                          "The cell value \"" + *pixel + "\" of " + rasterName +
                                              " is not a number.");
                // The remaining types take the cell's value itself: a cell of 250 with a full
                // factor of 2 is written as 500, for MEAN as well as for MIN or MAX.
                field->SetValue(NumberText(*number * units.Value()));
            }
        }
        return Value;
    } catch (const std::exception& e) {
        // Nothing is rolled back, so fields set before the failure keep their new values.
        return ErrorText(e);
    }
}

} // namespace basin::params
