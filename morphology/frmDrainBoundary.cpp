/*
 * Builds and runs the options dialog of the boundary characterisation. The constructor lays out
 * the controls and sets the handlers, OnLoad fills them from the stored settings, and init
 * prepares the form for one request. On acceptance, WriteOptions copies the choices to the shared
 * settings and the settings store. BeforeAccept and AfterAccept work as a pair around an external
 * boundary that is not wanted, passing its real name through m_rememberedName.
 */
#include "morphology/frmDrainBoundary.h"

#include "framework/LayerFormTexts.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/clsInputProcessor.h"
#include "morphology/Dralith9Context.h"
#include "morphology/MiscUtil.h"

#include <array>
#include <chrono>
#include <cmath>

namespace morphology
{

frmDrainBoundary::frmDrainBoundary()
    : CharacterisationForm(
          "frmDrainBoundary", "Drainage Boundary Characterization",
          {"Slice count must a positive number.", "Slice count must be a positive integer."})
{
    Frame2.SetCaption("Options");
    const std::array<const char*, 5> labels = {"Drainage Area", "Terrain", "Drainage Boundary",
                                               "Boundary EWA", "Drainage Connectivity"};
    // Rows: the two inputs, the three outputs under them, then the external boundary's frame.
    for (int i = 0; i < 5; ++i) {
        lblDesc.Add(i).SetCaption(labels[std::size_t(i)]);
        // Rows are 420 apart, and labels sit 30 lower than their boxes: label 2 is at 990, its box
        // txtoutputs(1) at 120 + 2 * 420 = 960.
        Place(lblDesc(i), {240, 150 + i * 420, 1800, 255});
    }
    for (int i = 0; i < 2; ++i) {
        cboinputs.Add(i).SetStyle(platform::ui::ComboBox::kDropDownList);
        Place(cboinputs(i), {2160, 120 + i * 420, 3120, 315});
    }
    // Index 0 is the external boundary's box inside Frame1; 1 to 3 are the outputs in rows 2 to 4.
    // All four must be added before any is placed.
    for (int i = 0; i < 4; ++i)
        txtoutputs.Add(i);
    for (int i = 1; i < 4; ++i)
        Place(txtoutputs(i), {2160, 120 + (i + 1) * 420, 3120, 315});
    Place(Frame1, {120, 2280, 5160, 1035});
    Place(Label2, {120, 330, 1800, 255});
    Place(txtoutputs(0), {2040, 300, 3000, 315});
    Place(chkExternalBoundary, {120, 660, 4800, 255});
    Place(chkOverwrite, {240, 3420, 4800, 255});
    LayOutOptions(3780, Label1);
    Frame1.SetCaption("External Boundary");
    Label2.SetCaption("External Boundary");
    // The positions given to Label2, txtoutputs(0) and chkExternalBoundary are measured within
    // Frame1, so each needs it as its container.
    Label2.SetContainer("Frame1");
    txtoutputs(0).SetContainer("Frame1");
    chkExternalBoundary.SetCaption("Characterize External Boundary");
    chkExternalBoundary.SetContainer("Frame1");
    chkOverwrite.SetCaption("Overwrite existing Drainage Boundaries");
    Label1.SetCaption("Extrusion Value");
    chkExternalBoundary.Click = [this] {
        txtoutputs(0).SetEnabled(chkExternalBoundary.Value() == 1);
    };
    OnLoad = [this] {
        SetTopMost(true);
        // The dialog counts as cancelled until WriteOptions has run to its end.
        bCancel = true;
        MiscUtil::ReadMorphologySettings(MiscUtil::kFunctionBoundary);
        auto& s = Dralith9Context::Instance().settings;
        ShowOptions(s.IsDefinedBySliceCountBnd, s.SliceCountBnd, s.SliceIncrementBnd,
                    s.ExtrusionBnd);
        chkExternalBoundary.SetValue(s.CharactExtBnd ? 1 : 0);
        // Sets the box's state directly, so that it matches the stored choice without relying on
        // SetValue to raise Click.
        txtoutputs(0).SetEnabled(s.CharactExtBnd);
    };
}

void frmDrainBoundary::init(framework::common::dCollection& dUserFormParams,
                            framework::QvProgWorkMgr& pProgworkMgrIn,
                            framework::clsInputProcessor& pProcessorIn)
{
    bCancel = true;
    const auto texts =
        framework::ReadLayerFormTexts(dUserFormParams, pProgworkMgrIn, "Elevation Width Area");
    sHelpTopic = texts.helpTopic;
    sHelpFileName = texts.helpFile;
    // Loading comes before SetCaption, so the request's title is the one that stays.
    Load();
    SetCaption(texts.title);
    KeepRequest(pProgworkMgrIn, pProcessorIn);
}

void frmDrainBoundary::BeforeDisplay()
{
    // Chosen at each display rather than in the constructor, because the terrain setting can
    // change during the form's life.
    lblDesc(1).SetCaption(Dralith9Context::Instance().settings.IsTerrainTIN ? "Terrain TIN"
                                                                            : "Terrain GRID");
}

void frmDrainBoundary::BeforeAccept()
{
    const auto outputs = Processor() ? Processor()->cOutputLayers() : nullptr;
    const auto external = outputs ? outputs->GetQvLayerByTagName("ExternalBoundary") : nullptr;
    if (!external)
        return;
    if (chkExternalBoundary.Value() == 1) {
        // Set in both cases, so that a mode left by an earlier acceptance without the external
        // boundary does not persist.
        external->SetCanCreate(framework::E_CanCreateOrAppend);
        return;
    }
    external->SetCanCreate(framework::E_CreatedByBIF);
    // The name to restore is the typed text, or the layer's name if that is empty or only spaces,
    // or else its tag name. It must be taken before the box is overwritten below.
    m_rememberedName = txtoutputs(0).Text();
    if (m_rememberedName.find_first_not_of(' ') == std::string::npos)
        m_rememberedName = external->Name();
    if (m_rememberedName.find_first_not_of(' ') == std::string::npos)
        m_rememberedName = external->TagName();
    // A name no dataset bears, so the processor neither asks about nor prepares an output that
    // is not made.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Seconds within the day, 0 to 86399: a clock at 90061 seconds gives 3661 and the name
    // "ExternalBoundary3661".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count() % 86400;
    txtoutputs(0).SetText("ExternalBoundary" + std::to_string(seconds));
}

void frmDrainBoundary::AfterAccept()
{
    // With the box ticked BeforeAccept stored no name, so m_rememberedName may still hold one from
    // an earlier acceptance and must not be applied.
    if (chkExternalBoundary.Value() == 1)
        return;
    const auto outputs = Processor() ? Processor()->cOutputLayers() : nullptr;
    const auto external = outputs ? outputs->GetQvLayerByTagName("ExternalBoundary") : nullptr;
    if (!external || m_rememberedName.empty())
        return;
    external->SetName(m_rememberedName);
    external->SetAlias(m_rememberedName);
    // Follows both setters so that the node is updated with the restored name in place.
    external->UpdateNode();
}

void frmDrainBoundary::WriteOptions(const SliceOptions& options)
{
    auto& context = Dralith9Context::Instance();
    auto& s = context.settings;
    const char* function = MiscUtil::kFunctionBoundary;
    s.IsDefinedBySliceCountBnd = options.byCount;
    MiscUtil::WriteSetting(function, "IsDefinedBySliceCountBnd",
                           options.byCount ? "True" : "False");
    // Increment and count are optional: an absent one leaves both the setting in memory and the
    // stored one as they were. Memory takes the parsed number, the store the text as typed.
    if (options.increment) {
        s.SliceIncrementBnd = *options.increment;
        MiscUtil::WriteSetting(function, "SliceIncrementBnd", txtSliceIncrement.Text());
    }
    if (options.count) {
        s.SliceCountBnd = *options.count;
        MiscUtil::WriteSetting(function, "SliceCountBnd", txtSliceCount.Text());
    }
    // Unlike the two above, the extrusion is read without a test, so the caller must supply it.
    s.ExtrusionBnd = *options.extrusion;
    MiscUtil::WriteSetting(function, "ExtrusionBnd", txtExtrusion.Text());
    s.CharactExtBnd = chkExternalBoundary.Value() == 1;
    MiscUtil::WriteSetting(function, "CharactExtBnd", s.CharactExtBnd ? "True" : "False");
    // Kept in the context only and not written to the store, unlike the other choices.
    context.bOverwriteBoundaries = chkOverwrite.Value() == 1;
    bCancel = false;
}

} // namespace morphology
