#pragma once

#include "tools/terrain/TerrainCommand.h"

#include <cstdint>
#include <map>
#include <optional>

namespace framework
{
class QvField;
class QvUtilsGen;
} // namespace framework
namespace platform::host
{
class Application;
}
namespace platform::gdb
{
class FeatureClass;
}

namespace tools::terrain
{

/// One drainage line of the network table: the GridID of the line below it (none at an outlet)
/// and whether its adjoint catchment is done (head lines count as done).
struct NetworkRecord {
    std::optional<std::int32_t> nextDown;
    std::int16_t done = 0;
};

/// The network of the drainage lines by GridID.
using NetworkTable = std::map<std::int32_t, NetworkRecord>;

/// Writes DRAINID of every drainage line (its catchment's NerinID, -9 without one) and NEXTDOWNID
/// of every catchment (the NerinID of the catchment of the line below, -1 at an outlet, -9 when
/// that catchment is missing), and fills the network table, in one edit operation "NEXTDOWN" of
/// each class's workspace. 0, 20000 after Esc, or the number of the error that stopped it (a line
/// without nodes or GridID is one, shown in its text form); nothing is kept then.
std::int32_t PopulateNextDownIDDrainID(
    platform::host::Application& app, framework::QvUtilsGen& utils,
    platform::gdb::FeatureClass& pWshFeatureClass, framework::QvField& oQvFldWshID,
    framework::QvField& oQvFldWshNerinID, framework::QvField& oQvFldWshNextDown,
    platform::gdb::FeatureClass& pRivFeatureClass, framework::QvField& oQvFldFN,
    framework::QvField& oQvFldTN, framework::QvField& oQvFldRivID,
    framework::QvField& oQvFldRivDrainID, NetworkTable& vArrayNextDownNextUPIsDone);

/// Writes the adjoint catchments of the lines of the table upstream first, each line once its
/// upstream lines are done, in one edit operation "Aggregation" of the adjoint class. 0, 20000
/// after Esc (nothing of this pass kept), or the number of the error that stopped it, which it
/// shows; a cycle in the network is such an error and names a line of it.
std::int32_t GetAggregation(platform::host::Application& app, framework::QvUtilsGen& utils,
                            platform::gdb::FeatureClass& pWshFC, framework::QvField& pQvWshIDFld,
                            platform::gdb::FeatureClass& pAggWshFC,
                            framework::QvField& pQvAggWshIDFld,
                            NetworkTable& vArrayNextDownNextUPIsDone);

/// Adjoint Catchment Processing: DRAINID of the drainage lines and NEXTDOWNID of the catchments,
/// then for every drainage line with lines upstream the union of all catchments upstream of it,
/// written to AdjointCatchment with its GridID.
class clsAggregatedWatershed final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Adjoint Catchment Processing"; }
    std::string Message() override { return "Determine adjoint catchments"; }
    std::string Name() override { return "AdjointCatchment"; }
    std::string Tooltip() override { return "Adjoint Catchment"; }

    /// GetAggregation of the command's host.
    std::int32_t GetAggregation(platform::gdb::FeatureClass& pWshFC,
                                framework::QvField& pQvWshIDFld,
                                platform::gdb::FeatureClass& pAggWshFC,
                                framework::QvField& pQvAggWshIDFld,
                                NetworkTable& vArrayNextDownNextUPIsDone);

    /// PopulateNextDownIDDrainID of the command's host.
    std::int32_t PopulateNextDownIDDrainID(
        platform::gdb::FeatureClass& pWshFeatureClass, framework::QvField& oQvFldWshID,
        framework::QvField& oQvFldWshNerinID, framework::QvField& oQvFldWshNextDown,
        platform::gdb::FeatureClass& pRivFeatureClass, framework::QvField& oQvFldFN,
        framework::QvField& oQvFldTN, framework::QvField& oQvFldRivID,
        framework::QvField& oQvFldRivDrainID, NetworkTable& vArrayNextDownNextUPIsDone);

  protected:
    std::string FunctionName() override { return "AdjointCatchmentProcessing"; }
    std::int32_t HelpContext() const override { return 69; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    void BeforeDriverErrorReport() override;
};

} // namespace tools::terrain
