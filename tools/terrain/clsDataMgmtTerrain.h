#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Data Management Terrain Preprocessing: one layer request for the 26 layer roles of the terrain
/// chain, each with its kind (grid, or features of a shape), every one an input that may stay
/// unset and that the framework may not create; the
/// framework's dialog stores the user's choices in the configuration. No worker computes
/// anything, and a request that succeeds ends without a message.
class clsDataMgmtTerrain final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Data Management Terrain Preprocessing"; }
    std::string Message() override
    {
        return "Specify existing feature classes to be used in analyses";
    }
    std::string Name() override { return "TerrainDataMgmt"; }
    std::string Tooltip() override { return "Data management for terrain preprocessing"; }

  protected:
    std::int32_t HelpContext() const override { return 88; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    bool HasWorker() const override { return false; }
    std::int32_t Worker(framework::QvProgWorkMgr&, const std::shared_ptr<framework::QvLayers>&,
                        const std::string&) override
    {
        return 0;
    }
};

} // namespace tools::terrain
