#include "morphology/frmLayerSetup.h"

#include "framework/LayerFormTexts.h"
#include "framework/clsInputProcessor.h"
#include "framework/common/QvKeyConstants.h"
#include "morphology/Dralith9Context.h"
#include "morphology/MiscUtil.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"

#include <array>
#include <exception>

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
    for (int i = 0; i < int(kRows.size()); ++i) {
        auto& label = i == 13 ? Label2 : i == 14 ? Label4 : lblDesc.Add(i);
        label.SetCaption(kRows[std::size_t(i)].label);
        label.SetContainer(kRows[std::size_t(i)].frame);
        cboinputs.Add(i).SetStyle(ui::ComboBox::kDropDownList);
        cboinputs(i).SetContainer(kRows[std::size_t(i)].frame);
    }
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdCancel.SetFont(ui::kDialogFontName, 8.25, true);
    for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetContainer("fraButton");

    cboinputs.Click = [this](int index) {
        try {
            if (m_processor && !m_processor->bLoading)
                m_processor->cboInputsMgr(index, *this);
        } catch (const std::exception& e) {
            ui::MsgBox(std::to_string(framework::common::E_GeneralFailure) + ", " + e.what());
        }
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
