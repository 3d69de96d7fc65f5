// The steps the vector workers of the terrain chain share.
#include "framework/ProgWorkMgr.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/ClassId.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/terrain/modTerrain.h"

#include <vector>

namespace tools::terrain::modTerrain
{

namespace
{

using shell::Quellith9Context;
namespace gdb = platform::gdb;

// Finds a dataset by its container and name and hands it back as a table. The cast gives null when
// the lookup finds nothing or finds something that is no table, so callers test one pointer for
// both cases.
std::shared_ptr<gdb::Table> ClassOf(framework::QvUtilsGen& utils,
                                    const std::shared_ptr<gdb::Workspace>& workspace,
                                    const std::string& container, const std::string& name)
{
    // The lookup works on its own copy of the pointer, so nothing it does to that argument can
    // reach the caller's workspace.
    std::shared_ptr<gdb::Workspace> scratch = workspace;
    return std::dynamic_pointer_cast<gdb::Table>(
        utils.GetDatasetByName(0, "", container, name, 5, scratch));
}

} // namespace

std::shared_ptr<gdb::FeatureClass>
CreateScratchClass(const std::shared_ptr<gdb::Workspace>& scratch, const std::string& name,
                   platform::geometry::GeometryType type,
                   const std::shared_ptr<const platform::geometry::SpatialReference>& reference,
                   std::initializer_list<const char*> integerFields)
{
    // The object id and the shape come first and the integer fields follow in the order of the
    // names, so two names give a class of four fields with the first name at index 2.
    std::vector<gdb::Field> fields{gdb::Field::MakeOid(),
                                   gdb::Field::MakeShape(type, false, false, reference)};
    for (const char* field : integerFields)
        fields.push_back(gdb::Field::Make(field, gdb::FieldType::Integer));
    return scratch->CreateFeatureClass(name, gdb::Fields(std::move(fields)));
}

std::shared_ptr<gdb::FeatureClass>
CreateTargetClass(framework::QvProgWorkMgr& manager, framework::QvLayer& output,
                  const std::shared_ptr<gdb::Workspace>& workspace, const std::string& gridWkt)
{
    auto& shared = *manager.pUtils();
    std::shared_ptr<gdb::Workspace> scratch = workspace;
    std::optional<framework::QvUtilsGen::FeatureDatasetRef> dataset;
    const std::string& container = output.TargetDatasets();
    // A feature dataset that exists already is used as it stands, and gridWkt then plays no part.
    // Only a missing one needs a spatial reference chosen for it.
    if (shared.GetDatasetByName(0, "", "", container, 4, scratch))
        dataset = framework::QvUtilsGen::FeatureDatasetRef{workspace, container};
    else {
        // The features are written in the grid's coordinates, so the dataset takes the grid's
        // system; the map's only serves a grid that has none.
        std::shared_ptr<const platform::geometry::SpatialReference> reference;
        if (!gridWkt.empty())
            reference = std::make_shared<const platform::geometry::SpatialReference>(
                platform::geometry::SpatialReference::FromWkt(gridWkt));
        else if (const auto map = manager.pMap())
            reference = shared.GetMapSpatialReference(*map);
        // The reference stays null when the grid has no system and there is no map to ask. The
        // call gets a plain pointer, while the shared pointer keeps the object alive until the
        // call returns.
        dataset = shared.CreateDataset(container, workspace, reference.get());
    }
    // Without a dataset there is nowhere to put the class, so null goes back and the caller has to
    // test for it before SetUpTargetClass, which dereferences the class.
    if (!dataset)
        return nullptr;
    std::string name = output.Name();
    std::int32_t featureType = output.FeatureType();
    std::int32_t shapeType = output.ShapeType();
    // No field list is handed over here. The fields of the definition are added afterwards by
    // SetUpTargetClass, once the class exists.
    std::optional<gdb::Fields> fields;
    std::string classId;
    return shared.CreateDatasetFeatureClass(&*dataset, name, featureType, shapeType, fields,
                                            classId, "OID", "Shape", nullptr, false, false,
                                            nullptr);
}

void SetUpTargetClass(const platform::host::Application& app, framework::QvUtilsGen& utils,
                      framework::QvLayer& output, const std::shared_ptr<gdb::FeatureClass>& created,
                      const std::string& layerName)
{
    output.SetpLayer(FeatureLayerOn(created));
    // A definition may come without a field collection. It gets an empty one, because the next
    // step dereferences it.
    if (!output.Fields())
        output.SetFields(std::make_shared<framework::QvFields>());
    utils.AddMissingFields(*created, *output.Fields());
    // The layer joins the map last, when the class already has the fields of the output.
    utils.AddFeatureLayer(app, created, layerName, true, true);
}

std::shared_ptr<gdb::FeatureClass> TargetClass(framework::QvUtilsGen& utils,
                                               framework::QvLayer& output,
                                               const std::shared_ptr<gdb::Workspace>& workspace)
{
    // The second cast narrows the table to a feature class, so a plain table of that name gives
    // null just as a missing one does.
    return std::dynamic_pointer_cast<gdb::FeatureClass>(
        ClassOf(utils, workspace, output.TargetDatasets(), output.Name()));
}

void ShowOutputInMap(const platform::host::Application& app, framework::QvLayer& output,
                     const std::shared_ptr<gdb::FeatureClass>& featureClass)
{
    auto& utils = Quellith9Context::Instance().Utils();
    const auto document = app.Document();
    const auto map = document ? document->FocusMap() : nullptr;
    // Without a document, a focus map or a class there is nothing to show, and the call ends
    // quietly instead of failing the run.
    if (!map || !featureClass)
        return;
    const auto workspace = featureClass->GetWorkspace();
    // The search for an existing layer gets the class name together with the path of its
    // workspace, because the name alone does not tell two workspaces apart. A class without a
    // workspace is looked up with an empty path.
    if (utils.GetpLayerByDatasetName(*map, featureClass->Name(),
                                     workspace ? workspace->PathName() : std::string()))
        return;
    utils.AddFeatureLayer(app, featureClass, output.Alias(), true, true);
}

} // namespace tools::terrain::modTerrain
