// Test support of the regression commands on watershed features: the library's configuration
// with the function QRFParams, a started host with the library registered and a map of the
// test's layers, saved or not, and the framework's layer dialog answered as a user picks.
#pragma once

#include "basin/params/Basinkit9Context.h"
#include "basin/params/ParamsTestData.h"
#include "basin/server/ServerTestData.h"
#include "framework/ProgWorkMgr.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace basin
{
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace basin::regression::testing_support
{

using server::testing_support::AcceptingLayerDialog;

class RegressionTest : public params::testing_support::HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        RegisterBasinkit9(platform::com::ComponentRegistry::Instance());
    }

    /// The library's configuration "QuellithTools.xml" in the folder "lib" of the test's
    /// folder, holding these functions (QvFunction elements).
    void Configure(const std::string& functions)
    {
        const auto lib = Folder() / "lib";
        std::filesystem::create_directories(lib);
        params::Basinkit9Context::Instance().sDllPath = lib.string() + "/";
        std::ofstream(lib / "QuellithTools.xml")
            << "<?xml version=\"1.0\"?>\n<QuellithTools>\n  <ProgParams>\n"
               "    <VectorLocation></VectorLocation>\n    <RasterLocation></RasterLocation>\n"
               "    <Debug>0</Debug>\n    <QvFunctions>\n"
            << functions << "    </QvFunctions>\n  </ProgParams>\n</QuellithTools>\n";
    }

    /// Starts the host with a map of these layers (the first given on top) and, unless told
    /// otherwise, saves its document as "regression.qmd" of the test's folder.
    void Open(const std::vector<std::shared_ptr<platform::host::Layer>>& layers = {},
              bool save = true)
    {
        ASSERT_NO_FATAL_FAILURE(StartHost());
        manager->SetLayerDialog(layerDialog);
        auto map = app->Document()->FocusMap();
        for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
            map->AddLayer(*layer);
        if (save)
            app->SaveDocument(Folder() / "regression.qmd");
        // A new host: the library binds its framework anew.
        params::Basinkit9Context::Instance().bFrameworkBound = false;
    }

    std::shared_ptr<AcceptingLayerDialog> layerDialog = std::make_shared<AcceptingLayerDialog>();
};

} // namespace basin::regression::testing_support
