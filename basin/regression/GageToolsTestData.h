// Test support of the gage and slope tools: the host of the server tests with the library's
// configuration, data in a GeoPackage of the test's folder shown as map layers named after the
// layer tags (so the accepting layer dialog picks them), and the commands' clicks.
#pragma once

#include "basin/params/Basinkit9Context.h"
#include "basin/server/ServerTestData.h"
#include "framework/frmMessage.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace basin::regression::testing_support
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace host = platform::host;
using platform::com::Variant;

class GageToolsTest : public server::testing_support::ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromWkt("EPSG:32611"));
        data = gdb::Workspace::Create(DataPath());
    }
    void TearDown() override
    {
        data.reset();
        ServerTest::TearDown();
    }
    void RegisterBefore(platform::com::ComponentRegistry& registry) override
    {
        host::RegisterEditor(registry, host::ComponentCategories::Instance());
    }
    /// A new empty data GeoPackage in place of the one there.
    void ResetData()
    {
        if (app)
            app->Shutdown();
        app.reset();
        manager.reset();
        data.reset();
        std::filesystem::remove(DataPath());
        data = gdb::Workspace::Create(DataPath());
    }
    std::string DataPath() const { return (Folder() / "gages.gpkg").string(); }

    /// A feature class of the data with the object id, the shape and the fields given.
    std::shared_ptr<gdb::FeatureClass> MakeClass(const std::string& name,
                                                 geometry::GeometryType type,
                                                 std::vector<gdb::Field> fields, bool hasZ = false)
    {
        std::vector<gdb::Field> all{gdb::Field::MakeOid(),
                                    gdb::Field::MakeShape(type, hasZ, false, sr)};
        for (auto& field : fields)
            all.push_back(std::move(field));
        return data->CreateFeatureClass(name, gdb::Fields(all));
    }
    static std::int64_t Add(gdb::FeatureClass& features, const geometry::Geometry& shape,
                            const std::vector<std::pair<std::string, Variant>>& values)
    {
        auto feature = features.CreateFeature();
        feature->SetShape(shape);
        for (const auto& [name, value] : values)
            feature->SetValue(name, value);
        feature->Store();
        return feature->OID();
    }

    /// A map layer of a class of a GeoPackage (the data's unless given).
    std::shared_ptr<host::Layer> DataLayer(const std::string& tag, const std::string& dataset,
                                           std::string gpkg = {}) const
    {
        return std::make_shared<host::Layer>(
            host::LayerKind::Feature, tag,
            host::DataSource{gpkg.empty() ? DataPath() : gpkg, dataset, "GeoPackage"});
    }
    /// Starts the host with a map of the layers (tag, class of the data) and a saved document.
    void Start(const std::vector<std::pair<std::string, std::string>>& layers)
    {
        std::vector<std::shared_ptr<host::Layer>> mapLayers;
        for (const auto& [tag, dataset] : layers)
            mapLayers.push_back(DataLayer(tag, dataset));
        ASSERT_NO_FATAL_FAILURE(StartWith(mapLayers));
    }
    void StartWith(const std::vector<std::shared_ptr<host::Layer>>& layers)
    {
        ASSERT_NO_FATAL_FAILURE(StartHost());
        manager->SetLayerDialog(layerDialog);
        auto map = app->Document()->FocusMap();
        for (const auto& layer : layers)
            map->AddLayer(layer);
        app->SaveDocument(Folder() / "gages.qmd");
        params::Basinkit9Context::Instance().bFrameworkBound = false;
    }
    std::shared_ptr<host::Layer> MapLayer(const std::string& name) const
    {
        for (const auto& layer : app->Document()->FocusMap()->Layers())
            if (layer->Name() == name)
                return layer;
        return nullptr;
    }

    template <class Command> void Click()
    {
        auto command = std::make_shared<Command>();
        command->OnCreate(app);
        command->OnClick();
    }

    /// Reads the framework's message window when it shows (caption and text) and closes it.
    void ReadMessageWindow(std::string& caption, std::string& text)
    {
        ui().WhenFormShows("frmMessage")
            .Run("read the window",
                 [&](platform::ui::Form& form) {
                     caption = form.Caption();
                     text = form.GetControl("txtMessage").Text();
                 })
            .CloseBox();
    }

    std::shared_ptr<const geometry::SpatialReference> sr;
    std::shared_ptr<gdb::Workspace> data;
};

} // namespace basin::regression::testing_support
