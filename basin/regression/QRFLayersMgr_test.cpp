// "QRF Layer Management" through the host: one request for every regression layer, each tag
// once, all optional inputs, the dialog shown at every click; nothing asked without the
// control layers.
#include "basin/regression/QRFLayersMgr.h"
#include "basin/regression/RegressionCommandsTestData.h"
#include "framework/ILayerRequestDialog.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"

#include <gtest/gtest.h>

namespace basin::regression
{
namespace
{

using namespace testing_support;

/// The layer dialog as a user who looks and accepts: what it was shown, definition by
/// definition.
class LookingDialog final : public framework::ILayerRequestDialog
{
  public:
    struct Shown {
        std::string tag, name;
        bool allowNull, forInput;
        bool operator==(const Shown&) const = default;
    };
    // Copies the values out of each definition, so the record of one click stays as it was even if
    // the same layers change later. Returning true stands for the user accepting.
    bool ShowLayerForm(framework::QvProgWorkMgr&, framework::QvLayers& layers,
                       framework::common::dCollection& parameters, const platform::com::ObjectPtr&,
                       std::string&) override
    {
        std::vector<Shown> dialog;
        for (const auto& layer : layers)
            dialog.push_back(
                {layer->TagName(), layer->Name(), layer->AllowNull(), layer->ForInput()});
        shown.push_back(dialog);
        titles.push_back(parameters.GetValueString("Title"));
        return true;
    }
    std::int16_t CreateMissingOutput(framework::QvProgWorkMgr&, framework::QvLayer&,
                                     std::shared_ptr<gdb::Workspace>&,
                                     const std::shared_ptr<gdb::Workspace>&, std::string&) override
    {
        return 1;
    }
    std::vector<std::vector<Shown>> shown;
    std::vector<std::string> titles;
};

// Both layers start with a flag set to 0, the opposite of what the test expects, so the
// expectation holds only if ManageControlLayers sets the flags itself.
const std::string kControl = R"(
  <QvLayers TagName="CONTROLLAYERS">
    <QvLayer TagName="WATERSHED" Name="Watersheds" AllowNull="0"/>
    <QvLayer TagName="QRFIDRegions" Name="Regions" ForInput="0"/>
  </QvLayers>)";
// This layer sits inside a field rather than in a list of its own; it is expected after the two
// control layers.
const std::string kFields = R"(
  <QvFields TagName="QRFFIELDS">
    <QvField TagName="PRECIP" Name="PRECIP">
      <QvLayers><QvLayer TagName="PrecipGrid" Name="Precipitation" LayerType="1"/></QvLayers>
    </QvField>
  </QvFields>)";
// WATERSHED repeats a control layer's tag under another name. The expected list has it once, as
// "Watersheds", so the first definition must win.
const std::string kGages = R"(
  <LPGAGEEXTR_PARAMS><QvLayers>
    <QvLayer TagName="GAGES" Name="Gages"/>
    <QvLayer TagName="WATERSHED" Name="Gage watersheds"/>
  </QvLayers></LPGAGEEXTR_PARAMS>)";

class LayerManagement : public RegressionTest
{
  protected:
    // The dialog has to be in place before the first click. ASSERT macros only leave the function
    // they stand in, which is why callers wrap this one in ASSERT_NO_FATAL_FAILURE as well.
    void Run(const std::string& settings, int clicks)
    {
        Configure("<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">" + settings +
                  "</QvFunction>\n");
        ASSERT_NO_FATAL_FAILURE(Open());
        manager->SetLayerDialog(dialog);
        auto command = std::make_shared<QRFLayersMgr>();
        command->OnCreate(app);
        for (int i = 0; i < clicks; ++i)
            command->OnClick();
    }
    std::shared_ptr<LookingDialog> dialog = std::make_shared<LookingDialog>();
};

TEST_F(LayerManagement, EveryRegressionLayerIsOfferedOnceAsAnOptionalInputAtEveryClick)
{
    ASSERT_NO_FATAL_FAILURE(Run(kControl + kFields + kGages, 2));
    const std::vector<LookingDialog::Shown> expected = {
        {"WATERSHED", "Watersheds", true, true},
        {"QRFIDRegions", "Regions", true, true},
        {"PrecipGrid", "Precipitation", true, true},
        {"GAGES", "Gages", true, true},
    };
    ASSERT_EQ(dialog->shown.size(), 2u);
    EXPECT_EQ(dialog->shown[0], expected);
    // The second click must show the same four layers: neither the merge nor the accepted first
    // request may add to or shrink the list.
    EXPECT_EQ(dialog->shown[1], expected);
    EXPECT_EQ(dialog->titles[0], "QRF Layer Management");
    EXPECT_TRUE(ui().MessageBoxes().empty());
}

TEST_F(LayerManagement, WithoutTheControlLayersNothingIsAsked)
{
    // The second setting does have CONTROLLAYERS but lacks QRFFIELDS, and that too must lead to no
    // request. Both rounds share one dialog, so a request from either would remain in its record.
    for (const std::string& settings : {kFields + kGages, kControl + kGages}) {
        ASSERT_NO_FATAL_FAILURE(Run(settings, 1));
        EXPECT_TRUE(dialog->shown.empty());
        EXPECT_TRUE(ui().MessageBoxes().empty());
    }
}

} // namespace
} // namespace basin::regression
