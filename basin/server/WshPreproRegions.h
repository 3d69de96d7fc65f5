#pragma once

#include "basin/server/PreproCommand.h"

namespace basin::server
{

/// "Regions Prepro": the table HUCRegionTable of the area of every cataloging unit (CUPolygon,
/// its selection or all) in each region of a region grid (RegionGrid): one row per unit and
/// region, from the count of the region's cells inside the unit times the cell area; a unit
/// holding no cell gets one row of its own area in the region at its centroid. The table is
/// emptied by the layer request and written in one edit: a failed run leaves it empty.
class WshPreproRegions final : public PreproCommand
{
  public:
    std::string Caption() override { return "Regions Prepro"; }
    std::int32_t HelpContextID() override { return 153; }
    std::string Message() override { return "RegionsPrepro"; }
    std::string Name() override { return "PreprocessRegions"; }
    std::string Tooltip() override { return "Preprocess regions"; }

  protected:
    std::string Title() override { return "Preprocess Regions"; }
    std::vector<std::string> LayerLists() override;
    std::vector<std::string> FieldDefinitions() override;
    std::string SuccessText() override { return "Preprocess Regions successfully completed!"; }
    std::string FailureText() override { return "Error occurred while preprocessing regions!"; }
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers) override;
};

} // namespace basin::server
