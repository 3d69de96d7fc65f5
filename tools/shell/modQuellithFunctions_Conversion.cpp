// Raster conversion, dissolve and analysis-environment procedures.
#include "framework/common/ErrorHandling.h"
#include "platform/analysis/Conversion.h"
#include "platform/com/Error.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modQuellithFunctions.h"

#include <map>
#include <sstream>

namespace tools::shell::modQuellithFunctions
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace analysis = platform::analysis;
using platform::com::Variant;

namespace
{

// Callers pass std::current_exception() from a catch (...) block, so a thrown value of whatever
// type ends as text for the message box.
std::string DescriptionOf(std::exception_ptr error)
{
    return framework::common::ErrorHandling::TrappedError(error).Description();
}

// All rings of one converted area go into a single MakePolygon call, so the area stays one shape
// however many rings it has. The reference is set afterwards because MakePolygon is given bare
// coordinates.
geo::Geometry PolygonOf(const analysis::VectorPolygon& polygon,
                        const std::shared_ptr<const geo::SpatialReference>& sr)
{
    std::vector<geo::Path> rings;
    for (const auto& ring : polygon.rings) {
        geo::Path path;
        for (const auto& point : ring.points)
            path.push_back({point.x, point.y});
        rings.push_back(std::move(path));
    }
    geo::Geometry shape = geo::Geometry::MakePolygon(rings);
    shape.SetSpatialReference(sr);
    return shape;
}

} // namespace

std::shared_ptr<gdb::FeatureClass>
ConvertRasterToPolygons(const platform::raster::RasterDataset& pRaster,
                        const std::shared_ptr<gdb::Workspace>& pWorkspace,
                        const std::string& sOutName, bool bSimplify)
{
    // The optional lets the grid be filled inside the try yet outlive it. The overload called
    // below reports its own failures, so this handler covers the read alone and one failure gives
    // one message.
    std::optional<platform::raster::AnyGrid> grid;
    try {
        grid = pRaster.Read();
    } catch (...) {
        platform::ui::MsgBox(DescriptionOf(std::current_exception()));
        return nullptr;
    }
    return ConvertRasterToPolygons(*grid, pRaster.Name(), pRaster.GetSpatialReference().wkt,
                                   pWorkspace, sOutName, bSimplify);
}

std::shared_ptr<gdb::FeatureClass>
ConvertRasterToPolygons(const platform::raster::AnyGrid& grid, const std::string& gridName,
                        const std::string& wkt, const std::shared_ptr<gdb::Workspace>& pWorkspace,
                        const std::string& sOutName, bool /*bSimplify*/)
{
    // Tells the handler whether the class named sOutName was made by this call. If
    // CreateFeatureClass itself throws, the flag is still false and a dataset that already had the
    // name is not deleted.
    bool created = false;
    try {
        // The conversion runs before the workspace is touched, so a grid that cannot be converted
        // leaves nothing to clean up.
        const auto polygons = analysis::RasterToPolygon(analysis::GridRef(grid, gridName),
                                                        analysis::AnalysisEnvironment{});
        // The field name depends on the kind of workspace, so code that reads the result must look
        // for GRID_CODE in a shapefile folder and GRIDCODE elsewhere.
        const std::string valueField =
            pWorkspace->Kind() == gdb::WorkspaceKind::ShapefileFolder ? "GRID_CODE" : "GRIDCODE";
        // An empty text gives the unknown reference instead of being parsed. The same shared
        // object then serves the shape field and every polygon.
        auto sr = std::make_shared<const geo::SpatialReference>(
            wkt.empty() ? geo::SpatialReference::Unknown() : geo::SpatialReference::FromWkt(wkt));
        auto featureClass = pWorkspace->CreateFeatureClass(
            sOutName,
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, sr),
                         gdb::Field::Make(valueField, gdb::FieldType::Integer)}));
        created = true;
        {
            // The inner block ends the edit before the class is returned. On an exception the
            // cursor and the scope are destroyed first, and the handler deletes the class after
            // that.
            WorkspaceEditScope edit(pWorkspace);
            auto insert = featureClass->Insert(true);
            const int valueIndex = featureClass->FindField(valueField);
            for (const auto& polygon : polygons) {
                auto feature = insert->CreateRowBuffer();
                feature->SetShape(PolygonOf(polygon, sr));
                feature->SetValue(valueIndex, Variant(static_cast<std::int32_t>(polygon.value)));
                insert->InsertRow(*feature);
            }
            // The order matters: buffered rows are flushed and the cursor is released before the
            // edit is committed.
            insert->Flush();
            insert.reset();
            edit.Commit("Raster to Polygon");
        }
        return featureClass;
    } catch (...) {
        // The text is taken before the clean-up, so the message tells of the first failure even
        // when the delete below fails too.
        const std::string description = DescriptionOf(std::current_exception());
        if (created) {
            try {
                pWorkspace->DeleteDataset(sOutName);
            } catch (const std::exception&) {
                // The half-written class stays; the message below names the failure.
            }
        }
        platform::ui::MsgBox(description);
        return nullptr;
    }
}

// Reads the layer's whole feature class, groups the rows by the text of the dissolve field, and
// writes one row per group with the united shape and the summaries. A layer of another kind gives
// an empty result without a message; a failure gives an empty result after one.
std::optional<platform::host::Layer>
DissolveFeatureLayer(const platform::host::Layer& pFeatureLayer,
                     const std::shared_ptr<gdb::Workspace>& pWorkspace,
                     const std::string& sDissolveField, const std::string& sSummaryFields,
                     const std::string& sOutName)
{
    bool created = false;
    try {
        if (pFeatureLayer.Kind() != platform::host::LayerKind::Feature)
            return std::nullopt;
        auto source = FeatureClassOfLayer(pFeatureLayer);
        const int keyIndex = source->FindField(sDissolveField);
        if (keyIndex < 0)
            throw platform::Error(platform::errors::kNotFound, "DissolveFeatureLayer",
                                  "The field " + sDissolveField + " is not a field of " +
                                      source->Name() + ".");
        // A summary's position in the vector is also its slot in the values and counts of each
        // group, so the three must stay the same length and order.
        struct Summary {
            std::string statistic;
            int sourceIndex;
            std::string outName;
        };
        std::vector<Summary> summaries;
        // The list has the form Statistic.Field, separated by commas and without blanks.
        // "Dissolve.Shape,Minimum.GRIDCODE" yields one summary, Minimum, written to
        // Minimum_GRIDCODE. An item without a dot is passed over.
        std::stringstream items(sSummaryFields);
        for (std::string item; std::getline(items, item, ',');) {
            const auto dot = item.find('.');
            if (dot == std::string::npos)
                continue;
            const std::string statistic = item.substr(0, dot);
            const std::string field = item.substr(dot + 1);
            // This item is dropped before the field lookup, so the name after its dot need not be
            // a field; shapes are united for each group anyway.
            if (statistic == "Dissolve")
                continue;
            // An unknown field or statistic ends the whole dissolve, and does so before the output
            // class exists. Statistic names are matched with their exact case.
            const int index = source->FindField(field);
            if (index < 0 ||
                (statistic != "Minimum" && statistic != "Maximum" && statistic != "Sum" &&
                 statistic != "Count" && statistic != "First" && statistic != "Last"))
                throw platform::Error(platform::errors::kInvalidArgument, "DissolveFeatureLayer",
                                      "The summary " + item + " cannot be computed on " +
                                          source->Name() + ".");
            // A store that cannot hold the name keeps it under one it can.
            summaries.push_back({statistic, index, statistic + "_" + field});
        }

        // The shapes of a group are united once, all together, at the end: folding them one by
        // one into a growing union took time quadratic in the group's parts.
        struct Group {
            std::vector<geo::Geometry> shapes;
            // Keeps the key with its own type for the output row, since the map knows it only as
            // text.
            Variant key;
            std::vector<double> values;
            // Counts the non-null values seen per summary; 0 tells "no value yet" apart from a
            // real 0.0 in values.
            std::vector<std::int64_t> counts;
        };
        std::map<std::string, Group> groups;
        // The map sorts by text, so this list keeps the order of first appearance for the output.
        // Keys read as 9 then 10 are written as 9, 10, although "10" sorts before "9".
        std::vector<std::string> order;
        auto cursor = source->Search(nullptr, false);
        while (auto row = cursor->NextRow()) {
            const Variant key = row->Value(keyIndex);
            // Null keys form a group of their own; the leading control character keeps it apart
            // from rows whose key is the text "null".
            const std::string text = key.IsNull() ? std::string("\x01null") : key.ToString();
            auto [entry, inserted] = groups.try_emplace(text);
            Group& group = entry->second;
            if (inserted) {
                order.push_back(text);
                group.key = key;
                group.values.assign(summaries.size(), 0.0);
                group.counts.assign(summaries.size(), 0);
            }
            group.shapes.push_back(row->Shape());
            // Nulls are skipped. The values 5, Null, 3 give Minimum 3, Maximum 5, Sum 8, Count 2,
            // First 5 and Last 3.
            for (std::size_t s = 0; s < summaries.size(); ++s) {
                const Variant value = row->Value(summaries[s].sourceIndex);
                if (value.IsNull())
                    continue;
                const double v = value.ToDouble();
                const std::string& statistic = summaries[s].statistic;
                double& slot = group.values[s];
                // Must be read before the count goes up. Slots start at 0.0, so without this test
                // the minimum of 5 and 3 would come out as 0.
                const bool first = group.counts[s] == 0;
                if (statistic == "Minimum")
                    slot = first ? v : std::min(slot, v);
                else if (statistic == "Maximum")
                    slot = first ? v : std::max(slot, v);
                else if (statistic == "Sum")
                    slot += v;
                else if (statistic == "First")
                    slot = first ? v : slot;
                else if (statistic == "Last")
                    slot = v;
                ++group.counts[s];
                if (statistic == "Count")
                    slot = static_cast<double>(group.counts[s]);
            }
        }
        // The read cursor is released before the output is created, as source and output may share
        // a workspace.
        cursor.reset();

        gdb::Fields fields(
            {gdb::Field::MakeOid(), gdb::Field::MakeShape(source->ShapeType(), false, false,
                                                          source->GetSpatialReference(), "Shape")});
        // The key field is copied with its name and type, but without its domain, which the output
        // workspace need not hold.
        gdb::Field keyField = source->GetFields()[keyIndex];
        keyField.domainName.clear();
        fields.Add(keyField);
        for (const auto& summary : summaries)
            fields.Add(gdb::Field::Make(summary.outName, gdb::FieldType::Double));
        auto dissolved = pWorkspace->CreateFeatureClass(sOutName, fields);
        created = true;
        {
            WorkspaceEditScope edit(pWorkspace);
            auto insert = dissolved->Insert(true);
            const int outKey = dissolved->FindField(keyField.name);
            for (const auto& text : order) {
                const Group& group = groups.at(text);
                auto feature = insert->CreateRowBuffer();
                // A group of one row keeps its shape as read; a union is computed just for two or
                // more.
                feature->SetShape(group.shapes.size() == 1 ? group.shapes.front()
                                                           : geo::Geometry::UnionAll(group.shapes));
                feature->SetValue(outKey, group.key);
                // A summary that met no value leaves its field unset, except Count, which writes
                // 0.
                for (std::size_t s = 0; s < summaries.size(); ++s)
                    if (group.counts[s] > 0 || summaries[s].statistic == "Count")
                        feature->SetValue(dissolved->FindField(summaries[s].outName),
                                          Variant(group.values[s]));
                insert->InsertRow(*feature);
            }
            insert->Flush();
            insert.reset();
            edit.Commit("Dissolve");
        }
        platform::host::Layer layer(
            platform::host::LayerKind::Feature, dissolved->AliasName(),
            {pWorkspace->PathName(), dissolved->Name(), gdb::FormatName(pWorkspace->Kind())});
        return layer;
    } catch (...) {
        const std::string description = DescriptionOf(std::current_exception());
        if (created) {
            try {
                pWorkspace->DeleteDataset(sOutName);
            } catch (const std::exception&) {
                // Reported below with the failure itself.
            }
        }
        platform::ui::MsgBox("error" + description);
        return std::nullopt;
    }
}

// Builds an environment from the raster and makes it the shared default, whose extent
// DefaultWindow later turns into the cells to read. A caller that wants the former default back
// calls RestorePreviousDefault on the context.
std::optional<analysis::AnalysisEnvironment>
GetRasterAnalysisEnv(const platform::raster::RasterDataset* pRaster)
{
    try {
        if (!pRaster)
            return std::nullopt;
        analysis::AnalysisEnvironment environment;
        environment.SetCellSize(pRaster->CellSizeX(), pRaster->CellSizeY());
        environment.outputWorkspace = pRaster->Path().parent_path().string();
        environment.extent = pRaster->GetExtent();
        environment.outputSpatialReference = pRaster->GetSpatialReference().wkt;
        // Comes last, so a getter that throws above leaves the default as it was.
        analysis::AnalysisContext::Instance().MakeDefault(environment);
        return environment;
    } catch (const std::exception&) {
        // Failure is silent here: the caller sees just the empty result, as for a null raster.
        return std::nullopt;
    }
}

} // namespace tools::shell::modQuellithFunctions
