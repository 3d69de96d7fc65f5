// Test support of the time-series tests: a private folder with the headless UI answering every
// message box, a GeoPackage with From and To areas, the pieces of their GEOS intersection and a
// series table, and plain reference computations.
#pragma once

#include "platform/com/Variant.h"
#include "platform/db/Connection.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/sys/SysContext.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"
#include "timeseries/Chronel9Context.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace timeseries::testing_support
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
using platform::com::Variant;

/// A private folder, the platform's temporary folder in it, the headless driver recording and
/// answering message boxes with OK.
class ChronelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Chronel9Context::Instance().Reset();
        auto& sys = platform::sys::SysContext::Instance();
        sys.Reset();
        sys.temporaryRoot = Folder() / "osTemp";
        sys.configHome = Folder() / "config";
        sys.stateHome = Folder() / "state";
        sys.headless = true;
        std::filesystem::create_directories(Folder() / "osTemp");
        driver->SetAcceptDefaults(true);
        m_previous = platform::ui::SetActiveDriver(driver);
    }
    void TearDown() override
    {
        platform::ui::SetActiveDriver(m_previous);
        platform::sys::SysContext::Instance().Reset();
        Chronel9Context::Instance().Reset();
    }
    std::filesystem::path Folder() const { return m_folder.Path(); }
    /// The texts of the message boxes shown so far.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& box : driver->MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    std::shared_ptr<platform::ui::HeadlessDriver> driver =
        std::make_shared<platform::ui::HeadlessDriver>();

  private:
    platform::testkit::TempFolder m_folder{"chronel"};
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

inline std::shared_ptr<const geometry::SpatialReference> Utm()
{
    return std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromWkt("EPSG:32611"));
}

inline geometry::Geometry Rectangle(double x0, double y0, double x1, double y1)
{
    auto polygon = geometry::Geometry::MakePolygon(
        std::vector<geometry::Path>{{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}});
    polygon.SetSpatialReference(Utm());
    return polygon;
}

inline std::shared_ptr<gdb::FeatureClass>
AreaClass(gdb::Workspace& workspace, const std::string& name, const std::string& keyField,
          const std::vector<std::pair<geometry::Geometry, std::int32_t>>& areas,
          std::vector<gdb::Field> more = {})
{
    std::vector<gdb::Field> fields{
        gdb::Field::MakeOid(),
        gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false, Utm()),
        gdb::Field::Make(keyField, gdb::FieldType::Integer)};
    for (auto& field : more)
        fields.push_back(std::move(field));
    auto fc = workspace.CreateFeatureClass(name, gdb::Fields(std::move(fields)));
    for (const auto& [shape, key] : areas) {
        auto feature = fc->CreateFeature();
        feature->SetShape(shape);
        feature->SetValue(keyField, Variant(key));
        feature->Store();
    }
    return fc;
}

/// One series row: feature, type, step, value (Null when absent).
struct SeriesRow {
    std::int32_t feature;
    std::int32_t type;
    std::string step;
    std::optional<double> value;
};

inline std::shared_ptr<gdb::Table> SeriesTable(gdb::Workspace& workspace, const std::string& name,
                                               const std::vector<SeriesRow>& rows)
{
    auto table = workspace.CreateTable(
        name,
        gdb::Fields({gdb::Field::MakeOid(), gdb::Field::Make("FEATUREID", gdb::FieldType::Integer),
                     gdb::Field::Make("TSTYPEID", gdb::FieldType::Integer),
                     gdb::Field::Make("TSDATETIME", gdb::FieldType::String),
                     gdb::Field::Make("TSVALUE", gdb::FieldType::Double)}));
    for (const auto& row : rows) {
        auto stored = table->CreateRow();
        stored->SetValue("FEATUREID", Variant(row.feature));
        stored->SetValue("TSTYPEID", Variant(row.type));
        stored->SetValue("TSDATETIME", Variant(row.step));
        stored->SetValue("TSVALUE", row.value ? Variant(*row.value) : Variant::Null());
        stored->Store();
    }
    return table;
}

/// The rows of a query as texts ("NULL" for Null, numbers as the database gives them).
inline std::vector<std::vector<Variant>> QueryRows(platform::db::Connection& connection,
                                                   const std::string& sql)
{
    std::vector<std::vector<Variant>> rows;
    auto records = connection.Query(sql);
    for (; !records->IsEOF(); records->MoveNext()) {
        std::vector<Variant> row;
        for (int i = 0; i < records->FieldCount(); ++i)
            row.push_back(records->Value(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace timeseries::testing_support
