/*
 * Runs the data management command through a scripted dialog and checks what it shows and what it
 * leaves behind. The dialog has to list the layer roles in their fixed order, confirming it must
 * create no file, and a DEM bound in it has to come up as the proposal of the fill sinks form.
 * Form scripts are registered before the command runs, because the form appears during the run.
 */
#include "platform/raster/Grid.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"
#include "tools/terrain/DemPreparationTestFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace tools::terrain
{
namespace
{

using platform::raster::Grid;

class DataManagementCommand : public testing_support::DemPreparationTest
{
  protected:
    // Every file below the test's folder but the input folder.
    std::set<std::string> Files() const
    {
        // Only paths are collected, so comparing two listings shows files created or removed, not
        // changed contents. The set makes the comparison independent of the order of the directory
        // walk.
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder()))
            if (entry.path().string().find("/input") == std::string::npos)
                files.insert(entry.path().string());
        return files;
    }
};

TEST_F(DataManagementCommand, BindsTheTwentySixRolesAndCreatesNothing)
{
    AddGrid("Elevation", Grid<float>::FromRows({{5, 5, 5}, {5, 1, 5}, {5, 5, 5}}, -9999.0f));
    const std::vector<std::string> roles = {
        "RawDEM",        "AgreeStream",        "AgreeDEM",
        "DEM",           "ExtWallPoly",        "IntWallFeature",
        "BreachLine",    "WalledDEM",          "SinkPoly",
        "NerinDEM",      "FlowDirGrid",        "FlowAccGrid",
        "StreamGrid",    "LinkGrid",           "CatchmentGrid",
        "Catchment",     "DrainageLine",       "AdjointCatchment",
        "DrainagePoint", "LongestFlowPathCat", "LongestFlowPathAdjCat",
        "WshSlope",      "WshSlopeGE30",       "WshSlopeGE30N",
        "WeightGrid",    "WeightedFac"};
    struct Case {
        const char* name;
        bool bindDem;
    };
    // The unset case comes first because a binding outlasts its run; the second case leaves the
    // DEM bound for the check after the loop.
    for (const Case& c : {Case{"all left unset", false}, Case{"the DEM bound", true}}) {
        SCOPED_TRACE(c.name);
        const auto before = Files();
        std::vector<std::string> tags;
        std::string caption;
        auto& script =
            ui().WhenFormShows("frmInputs").Run("read the rows", [&](platform::ui::Form& form) {
                caption = form.Caption();
                // The loop has no upper bound on purpose: it stops at the first index without a
                // control, so a surplus row would also reach the tags and fail the comparison with
                // the roles.
                for (int i = 0;; ++i) {
                    const auto* list = form.FindControl("CboInputs", i);
                    if (!list)
                        break;
                    tags.push_back(list->Tag());
                }
            });
        // Index 3 is the zero-based place of DEM in the roles, after RawDEM, AgreeStream and
        // AgreeDEM.
        if (c.bindDem)
            script.Choose("CboInputs(3)", "Elevation");
        script.Press("cmdOK");
        Run("clsDataMgmtTerrain");
        // The streamed element is evaluated only if the check fails, when the list has at least
        // one message.
        EXPECT_TRUE(Messages().empty()) << Messages()[0];
        EXPECT_EQ(caption, "Data Management");
        EXPECT_EQ(tags, roles);
        EXPECT_EQ(Files(), before);
    }
    // The binding is what the next command starts from.
    std::string proposed;
    ui().WhenFormShows("frmFillSink")
        .Run("read the DEM",
             [&](platform::ui::Form& form) { proposed = form.GetControl("cboInputs", 0).Text(); })
        .Press("cmdCancel");
    Run("clsFillSinks");
    EXPECT_EQ(proposed, "Elevation");
}

TEST_F(DataManagementCommand, ACancelledDialogSaysNothing)
{
    ui().WhenFormShows("frmInputs").Press("cmdCancel");
    Run("clsDataMgmtTerrain");
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace tools::terrain
