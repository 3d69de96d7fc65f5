#include "morphology/frmElevAreaVol.h"

#include "framework/LayerFormTexts.h"
#include "morphology/Dralith9Context.h"
#include "morphology/MiscUtil.h"

#include <array>

namespace morphology
{

frmElevAreaVol::frmElevAreaVol()
    : CharacterisationForm("frmElevAreaVol", "Drainage Area Characterization",
                           {"Slice count must be a positive number.",
                            "Slice count must be a positive integer number."})
{
    const std::array<const char*, 4> labels = {"Drainage Area", "Terrain", "Exclusion Area",
                                               "EAV Table"};
    for (int i = 0; i < 4; ++i) {
        lblDesc.Add(i).SetCaption(labels[std::size_t(i)]);
        Place(lblDesc(i), {240, 150 + i * 420, 1800, 255});
    }
    for (int i = 0; i < 3; ++i) {
        cboinputs.Add(i).SetStyle(platform::ui::ComboBox::kDropDownList);
        Place(cboinputs(i), {2160, 120 + i * 420, 3120, 315});
    }
    Place(txtoutputs.Add(0), {2160, 120 + 3 * 420, 3120, 315});
    lblExtrusion.SetCaption("Extrusion Value");
    LayOutOptions(1860, lblExtrusion);
    OnLoad = [this] {
        SetTopMost(true);
        auto& s = Dralith9Context::Instance().settings;
        ShowOptions(s.IsDefinedBySliceCount, s.SliceCount, s.SliceIncrement, s.Extrusion);
    };
}

void frmElevAreaVol::init(framework::common::dCollection& dUserFormParams,
                          framework::QvProgWorkMgr& pProgworkMgrIn,
                          framework::clsInputProcessor& pProcessorIn)
{
    KeepRequest(pProgworkMgrIn, pProcessorIn);
    const auto texts = framework::ReadLayerFormTexts(dUserFormParams, pProgworkMgrIn, m_title);
    sHelpTopic = texts.helpTopic.empty() ? m_title : texts.helpTopic;
    sHelpFileName = texts.helpFile;
    Load();
    SetCaption(texts.title);
    KeepRequest(pProgworkMgrIn, pProcessorIn);
}

void frmElevAreaVol::BeforeDisplay()
{
    lblDesc(1).SetCaption(Dralith9Context::Instance().settings.IsTerrainTIN ? "Terrain TIN"
                                                                            : "Terrain GRID");
}

void frmElevAreaVol::WriteOptions(const SliceOptions& options)
{
    auto& s = Dralith9Context::Instance().settings;
    const char* function = MiscUtil::kFunctionArea;
    s.IsDefinedBySliceCount = options.byCount;
    MiscUtil::WriteSetting(function, "IsDefinedBySliceCount", options.byCount ? "1" : "0");
    if (options.increment) {
        s.SliceIncrement = *options.increment;
        MiscUtil::WriteSetting(function, "SliceIncrement", txtSliceIncrement.Text());
    }
    if (options.count) {
        s.SliceCount = *options.count;
        MiscUtil::WriteSetting(function, "SliceCount", txtSliceCount.Text());
    }
    s.Extrusion = *options.extrusion;
    MiscUtil::WriteSetting(function, "Extrusion", txtExtrusion.Text());
}

} // namespace morphology
