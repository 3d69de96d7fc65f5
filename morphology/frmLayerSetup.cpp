#include "morphology/frmLayerSetup.h"

#include "framework/LayerFormTexts.h"
#include "framework/clsInputProcessor.h"
#include "framework/common/QvKeyConstants.h"
#include "morphology/CharacterisationForm.h"
#include "morphology/Dralith9Context.h"
#include "morphology/MiscUtil.h"
#include "morphology/MorphologyLayers.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"

#include <array>
#include <exception>
#include <map>

namespace morphology
{
namespace
{

namespace ui = platform::ui;

struct Row {
    const char* label;
    const char* frame;
};
constexpr std::array<Row, 15> kRows = {{
    {"TIN", "Frame2"},
    {"GRID", "Frame2"},
    {"Drainage Area", "Frame1"},
    {"Drainage Line", "Frame1"},
    {"Drainage Boundary", "Frame1"},
    {"Nerin Edge", "Frame1"},
    {"Nerin Junction", "Frame1"},
    {"Boundary Drainage Line", "Frame1"},
    {"Elevation Area Volume", "Frame3"},
    {"Elevation Width Area", "Frame3"},
    {"Drainage Connectivity", "Frame3"},
    {"Flow Direction Grid", "Frame1"},
    {"Drainage Point", "Frame1"},
    {"Exclusion Area", "Frame1"},
    {"External Boundary", "Frame1"},
}};

} // namespace

frmLayerSetup::frmLayerSetup() : Form("frmLayerSetup")
{
    SetCaption("Data Management");
    Frame2.SetCaption("Terrain");
    Frame1.SetCaption("Layers");
    Frame3.SetCaption("Tables");
    Label1.SetCaption("Select Terrain Model");
    Label1.SetContainer("Frame2");
    optTIN.SetCaption("TIN");
    optTIN.SetContainer("Frame2");
    optGRID.SetCaption("GRID");
    optGRID.SetContainer("Frame2");
    // Each frame's rows in request order, 420 twips apart, below the terrain choice.
    std::map<std::string, int> rowsOfFrame = {{"Frame2", 1}, {"Frame1", 0}, {"Frame3", 0}};
    for (int i = 0; i < int(kRows.size()); ++i) {
        auto& label = i == 13 ? Label2 : i == 14 ? Label4 : lblDesc.Add(i);
        const std::string frame = kRows[std::size_t(i)].frame;
        const int top = 300 + 420 * rowsOfFrame[frame]++;
        label.SetCaption(kRows[std::size_t(i)].label);
        label.SetContainer(frame);
        Place(label, {120, top + 30, 1800, 255});
        cboinputs.Add(i).SetStyle(ui::ComboBox::kDropDownList);
        cboinputs(i).SetContainer(frame);
        Place(cboinputs(i), {2040, top, 3120, 315});
    }
    Place(Frame2, {120, 120, 5400, 1380});
    Place(Label1, {120, 300, 1800, 255});
    Place(optTIN, {2040, 300, 1200, 255});
    Place(optGRID, {3360, 300, 1200, 255});
    Place(Frame1, {120, 1560, 5400, 300 + 420 * 10});
    Place(Frame3, {120, 1560 + 300 + 420 * 10 + 60, 5400, 300 + 420 * 3});
    const int buttonsTop = 1560 + 300 + 420 * 10 + 60 + 300 + 420 * 3 + 60;
    Place(fraButton, {120, buttonsTop, 5400, 615});
    int left = 300;
    for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel}) {
        Place(*button, {left, 165, 1095, 375});
        left += 1095 + 600;
    }
    SetSize(5760, buttonsTop + 1100);
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdCancel.SetFont(ui::kDialogFontName, 8.25, true);
    for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetContainer("fraButton");

    cboinputs.Click = [this](int index) {
        MorphologyLayers::PassListClick(m_processor, index, *this);
    };
    cboinputs.KeyPress = [](int, int& keyAscii) { keyAscii = 0; };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdHelp.Click = [this] { MiscUtil::ShowHelp(sHelpFileName, sHelpTopic); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    OnLoad = [this] {
        SetTopMost(true);
        // The one reader of the setting, so the dialog shows what the tools will use.
        MiscUtil::ReadMorphologySettings(MiscUtil::kFunctionDataMgt);
        const bool tin = Dralith9Context::Instance().settings.IsTerrainTIN;
        optTIN.SetValue(tin ? 1 : 0);
        optGRID.SetValue(tin ? 0 : 1);
    };
    OnUnload = [this](int&) {
        m_manager = nullptr;
        m_processor = nullptr;
    };
}

void frmLayerSetup::init(framework::common::dCollection& dUserFormParams,
                         framework::QvProgWorkMgr& pProgworkMgrIn,
                         framework::clsInputProcessor& pProcessorIn)
{
    const auto texts =
        framework::ReadLayerFormTexts(dUserFormParams, pProgworkMgrIn, "Select input layers");
    sHelpTopic = texts.helpTopic;
    sHelpFileName = texts.helpFile;
    Load();
    SetCaption(texts.title);
    m_manager = &pProgworkMgrIn;
    m_processor = &pProcessorIn;
}

void frmLayerSetup::cmdOK_Click()
{
    const bool accepted = m_processor && m_processor->InputProcessor(*this) == 0;
    const bool tin = optTIN.Value() != 0;
    Dralith9Context::Instance().settings.IsTerrainTIN = tin;
    MiscUtil::WriteSetting(MiscUtil::kFunctionDataMgt, "IsTerrainTIN", tin ? "True" : "False");
    if (accepted) {
        bOk = true;
        Hide();
    }
}

void frmLayerSetup::cmdCancel_Click()
{
    bOk = false;
    if (m_processor)
        m_processor->bOK = false;
    Unload();
}

} // namespace morphology
