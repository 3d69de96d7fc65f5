/*
 * Builds the LA District debris flow dialog, fills its field lists from the layers picked, and
 * checks the choices when OK is pressed. A pick in input box 0 or 2 goes through InputClick, which
 * loads that layer's floating-point fields into four parallel lists; AcceptChoices later splits
 * the chosen texts back into layer and field members. init has to run before the form is shown,
 * because it supplies the input processor that OK needs to complete. Unloading clears that pointer
 * and bOk, so an accepted form is hidden while a cancelled one is unloaded.
 */
#include "tools/debrisflow/frmDebrisFlowLADistrict.h"

#include "framework/LayerFormTexts.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/clsInputProcessor.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modUtilsForms.h"

#include <array>
#include <exception>

namespace tools::debrisflow
{
namespace
{

namespace ui = platform::ui;
namespace gdb = platform::gdb;
using shell::Quellith9Context;

// The rectangle is a left, top, width and height, not two corners. With an empty container name
// the control stays directly on the form; inside a frame the position counts from the frame.
void Place(ui::Control& control, ui::Rect rect, const std::string& container = {})
{
    control.SetLeft(rect.Left);
    control.SetTop(rect.Top);
    control.SetWidth(rect.Width);
    control.SetHeight(rect.Height);
    if (!container.empty())
        control.SetContainer(container);
}

} // namespace

frmDebrisFlowLADistrict::frmDebrisFlowLADistrict() : Form("frmDebrisFlowLADistrict")
{
    SetCaption("Debris Flow Computation (LA District)");
    SetSize(4590, 5160);
    SetIcon(Name());

    Place(fraInputLayers, {120, 60, 4230, 1395});
    fraInputLayers.SetCaption("Input Layers");
    const std::array<const char*, 3> inputs = {"Drainage Area", "Longest Flow Path",
                                               "Basin Outlet"};
    // Rows are 360 apart: label tops are 300, 660 and 1020, and each list starts 30 higher. The
    // last list ends at 990 + 315 = 1305, inside the frame height of 1395. InputClick and
    // AcceptChoices test these indices, so reordering the captions changes what they mean.
    for (int i = 0; i < 3; ++i) {
        Place(lblInputs.Add(i), {120, 300 + i * 360, 1455, 255}, "fraInputLayers");
        lblInputs(i).SetCaption(inputs[std::size_t(i)]);
        Place(cboinputs.Add(i), {1620, 270 + i * 360, 2490, 315}, "fraInputLayers");
        cboinputs(i).SetStyle(ui::ComboBox::kDropDownList);
    }

    Place(fraInputFields, {120, 1515, 4230, 1395});
    fraInputFields.SetCaption("Input Fields");
    // Controls and captions are paired by position, so this array and fieldCaptions must keep the
    // same order.
    const std::array<std::pair<ui::Label*, ui::ComboBox*>, 3> fields = {
        std::pair{&lblPeakFlow, &cboPeakFlow}, std::pair{&lblRainfall, &cboRainfall},
        std::pair{&lblFireFactor, &cboFireFactor}};
    const std::array<const char*, 3> fieldCaptions = {"Peak Flow", "1-hr Max Precipitation",
                                                      "Fire Factor"};
    for (int i = 0; i < 3; ++i) {
        Place(*fields[std::size_t(i)].first, {120, 300 + i * 360, 1455, 255}, "fraInputFields");
        fields[std::size_t(i)].first->SetCaption(fieldCaptions[std::size_t(i)]);
        Place(*fields[std::size_t(i)].second, {1620, 270 + i * 360, 2490, 315}, "fraInputFields");
        fields[std::size_t(i)].second->SetStyle(ui::ComboBox::kDropDownList);
    }

    Place(fraOutputField, {120, 2970, 4230, 1320});
    fraOutputField.SetCaption("Output Field");
    Place(lblPeakflowField, {120, 300, 1455, 255}, "fraOutputField");
    lblPeakflowField.SetCaption("Debris Flow");
    Place(cboDebrisField, {1620, 270, 2490, 315}, "fraOutputField");
    cboDebrisField.SetStyle(ui::ComboBox::kDropDownList);
    Place(chkCreateDebrisField, {120, 660, 3990, 255}, "fraOutputField");
    chkCreateDebrisField.SetCaption("Create Field in Debris Basin Layer");
    Place(txtDebrisField, {1620, 930, 2490, 315}, "fraOutputField");

    Place(fraCommands, {120, 4350, 4230, 615});
    // Widths of 1095 with gaps of 270 put the buttons at 300, 1665 and 3030; the last ends at
    // 4125, within the frame width of 4230.
    int left = 300;
    for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel}) {
        Place(*button, {left, 165, 1095, 375}, "fraCommands");
        button->SetFont(platform::ui::kDialogFontName, 8.25, true);
        left += 1095 + 270;
    }
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);

    Place(chkStatus, {5520, 120, 2000, 255});
    chkStatus.SetCaption("Show failure status");
    Place(lstStatus, {5520, 420, 3000, 2000});
    lstStatus.SetToolTipText("Drag mouse to select items. Press shift and double click to copy "
                             "contents to clipboard.");
    Place(lblFireFactorBox, {5520, 2520, 1000, 255});
    lblFireFactorBox.SetCaption("Fire Factor");
    Place(txtFireFactor, {6600, 2520, 800, 315});

    // The handlers are connected after the layout is done, so none of them runs on a half-built
    // form.
    cboinputs.Click = [this](int index) { InputClick(index); };
    // The lists offer a choice only: typing changes nothing.
    cboinputs.KeyPress = [](int, int& keyAscii) { keyAscii = 0; };
    chkCreateDebrisField.Click = [this] { ApplyCreateField(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    OnLoad = [this] {
        m_title = "Debris Flow Computation";
        ApplyCreateField();
        txtFireFactor.SetText("6");
        lstStatus.Clear();
    };
    // Both pointers are borrowed, not owned. Clearing them here keeps a later click from reaching
    // a processor that no longer lives; the handlers test m_processor for that reason.
    OnUnload = [this](int&) {
        bOk = false;
        m_manager = nullptr;
        m_processor = nullptr;
    };
}

// Prepares the form for one run. The references are kept as plain pointers, so both objects must
// outlive the modal display.
void frmDebrisFlowLADistrict::init(framework::common::dCollection& dUserFormParams,
                                   framework::QvProgWorkMgr& pProgworkMgrIn,
                                   framework::clsInputProcessor& pProcessorIn)
{
    // Loading comes first: it sets the default texts and the enabled state, and the caption read
    // from the parameters below then replaces the one set by the constructor.
    Load();
    bOk = false;
    m_manager = &pProgworkMgrIn;
    m_processor = &pProcessorIn;
    const auto texts = framework::ReadLayerFormTexts(dUserFormParams, *m_manager,
                                                     "Debris Flow Computation (LA District)");
    sHelpTopic = texts.helpTopic;
    sHelpFileName = texts.helpFile;
    SetCaption(texts.title);
}

void frmDebrisFlowLADistrict::Say(const std::string& text, int style) const
{
    // The box is titled with m_title, not with the caption, so a title read by init does not
    // appear on these messages.
    ui::MsgBox(text, ui::kOkOnly + style, m_title);
}

// Gives null when there is no running application, document or focus map, so callers need only one
// test for a layer that cannot be used.
std::shared_ptr<platform::host::Layer>
frmDebrisFlowLADistrict::FocusMapLayer(const std::string& name) const
{
    const auto app = platform::host::Application::Running();
    if (!app || !app->Document() || !app->Document()->FocusMap())
        return nullptr;
    return Quellith9Context::Instance().Utils().GetpFeatureLayer(*app->Document()->FocusMap(), name,
                                                                 false);
}

// Exactly one way of naming the output field is enabled: the text box when the check box is 1,
// otherwise the list and its label. It runs on load and on every click of the check box, which
// keeps the two in step.
void frmDebrisFlowLADistrict::ApplyCreateField()
{
    const bool create = chkCreateDebrisField.Value() == 1;
    txtDebrisField.SetEnabled(create);
    lblPeakflowField.SetEnabled(!create);
    cboDebrisField.SetEnabled(!create);
}

// Refreshes the field lists for a changed layer box, then lets the input processor react. An
// invalid layer returns early: its old entries are already gone and the processor is not told.
void frmDebrisFlowLADistrict::InputClick(int index)
{
    try {
        // Box 1, the longest flow path, offers no fields and goes straight to the processor.
        if (index == 0 || index == 2) {
            ui::ComboBox* lists[] = {&cboPeakFlow, &cboRainfall, &cboFireFactor, &cboDebrisField};
            // The four lists hold the same entries at the same positions, so the item data of
            // cboPeakFlow decides for all of them. Running backwards keeps the positions still to
            // be visited valid after a removal.
            for (int i = cboPeakFlow.ListCount() - 1; i >= 0; --i)
                if (cboPeakFlow.ItemData(i) == index)
                    for (ui::ComboBox* list : lists)
                        list->RemoveItem(i);
            const std::string name = cboinputs(index).Text();
            if (name.empty() || name == "Null") {
                Say("No valid layer selected");
                return;
            }
            const auto layer = FocusMapLayer(name);
            std::shared_ptr<gdb::FeatureClass> featureClass;
            try {
                if (layer)
                    featureClass = shell::modQuellithFunctions::FeatureClassOfLayer(*layer);
            } catch (const std::exception&) {
                featureClass.reset();
            }
            if (!featureClass) {
                Say("Selected layer is invalid.", ui::kCritical);
                return;
            }
            const auto& fields = featureClass->GetFields();
            for (int f = 0; f < fields.Count(); ++f) {
                const gdb::Field& field = fields[f];
                // Integer and text fields are left out, so a peak flow stored as a whole number is
                // not offered.
                if (field.type != gdb::FieldType::Single && field.type != gdb::FieldType::Double)
                    continue;
                // These two hold the geometry's own measures. The comparison is exact, including
                // upper and lower case.
                if (field.name == "Shape_Area" || field.name == "Shape_Length")
                    continue;
                for (ui::ComboBox* list : lists) {
                    list->AddItem(layer->Name() + "." + field.name);
                    // The entry is tagged with its layer box so that the next pick in that box
                    // removes only its own fields. Picking box 0, then 2, then 0 again leaves the
                    // entries tagged 2 in front of the new ones tagged 0.
                    list->SetItemData(list->ListCount() - 1, index);
                }
            }
            // Every refill puts all four lists back on their first entry, so field choices made
            // before a layer change are lost.
            for (ui::ComboBox* list : lists)
                if (list->ListCount() > 0)
                    list->SetListIndex(0);
        }
        // Skipped before init, after unloading, and while the processor is itself loading the
        // boxes.
        if (m_processor && !m_processor->bLoading)
            m_processor->cboInputsMgr(index, *this);
    } catch (const std::exception& e) {
        ui::MsgBox(std::to_string(framework::common::E_GeneralFailure) + ", " + e.what(),
                   ui::kOkOnly, "");
    }
}

bool frmDebrisFlowLADistrict::SplitChoice(const std::string& text,
                                          std::shared_ptr<platform::host::Layer>& layer,
                                          std::string& field) const
{
    // Layer names may hold a "."; field names never do.
    const auto dot = text.rfind('.');
    // Both parts must have text: ".Flow" fails because the dot is at 0, and "Basins." because
    // nothing follows it. "Basins.v2.Flow" gives the layer "Basins.v2" and the field "Flow".
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
        return false;
    // Both outputs are written even when the layer is not found, so after a false result they must
    // not be used as a choice.
    layer = FocusMapLayer(text.substr(0, dot));
    field = text.substr(dot + 1);
    return layer != nullptr;
}

// Turns the list texts into the members the worker reads, stopping with a message at the first bad
// one. Members set before that point keep their new values, so only bOk tells whether the choices
// were accepted.
bool frmDebrisFlowLADistrict::AcceptChoices()
{
    if (!SplitChoice(cboPeakFlow.Text(), m_pFLayerPeakFlow, m_sFieldnamePeakFlow)) {
        Say("Peakflow field name is invalid.");
        return false;
    }
    // Rainfall is the one optional choice. Clearing first makes an empty list mean "none" instead
    // of keeping the layer and field of an earlier attempt.
    m_pFLayerRainfall.reset();
    m_sFieldnameRainfall.clear();
    if (!cboRainfall.Text().empty() &&
        !SplitChoice(cboRainfall.Text(), m_pFLayerRainfall, m_sFieldnameRainfall)) {
        m_pFLayerRainfall.reset();
        Say("Rainfall field name is invalid.");
        return false;
    }
    if (!SplitChoice(cboFireFactor.Text(), m_pFLayerFireFactor, m_sFieldnameFireFactor)) {
        Say("Firefactor field name is invalid.");
        return false;
    }
    if (chkCreateDebrisField.Value() == 1) {
        m_sFieldnameDebrisFlow = txtDebrisField.Text();
        if (m_sFieldnameDebrisFlow.empty()) {
            Say("Debris field name is invalid.");
            return false;
        }
        // A new field always goes to the layer in box 0, the drainage areas, whichever layers the
        // other fields come from.
        m_pFLayerDebrisFlow = FocusMapLayer(cboinputs(0).Text());
        if (m_pFLayerDebrisFlow) {
            try {
                auto featureClass =
                    shell::modQuellithFunctions::FeatureClassOfLayer(*m_pFLayerDebrisFlow);
                // A negative position means the class has no such field. An existing field of that
                // name is reused, so pressing OK again after a refusal does not add it twice.
                if (featureClass->FindField(m_sFieldnameDebrisFlow) < 0)
                    featureClass->AddField(
                        gdb::Field::Make(m_sFieldnameDebrisFlow, gdb::FieldType::Double, 12));
            } catch (const std::exception& e) {
                ui::MsgBox(std::string("Failed to add field. \n") + e.what(), ui::kOkOnly, "");
            }
        }
    } else if (!SplitChoice(cboDebrisField.Text(), m_pFLayerDebrisFlow, m_sFieldnameDebrisFlow)) {
        Say("Debris field name is invalid.");
        return false;
    }
    return true;
}

void frmDebrisFlowLADistrict::cmdOK_Click()
{
    // The choices are checked first, which may already add the output field even if the processor
    // then refuses the inputs.
    if (!AcceptChoices() || !m_processor)
        return;
    // Any result other than 0 leaves the form open for another try.
    if (m_processor->InputProcessor(*this) != 0)
        return;
    bOk = true;
    // Hidden, not unloaded: unloading would reset bOk, and the caller still needs it together with
    // the members.
    Hide();
}

void frmDebrisFlowLADistrict::cmdCancel_Click()
{
    bOk = false;
    // The processor has to be told before Unload, whose handler clears the pointer.
    if (m_processor)
        m_processor->bOK = false;
    Unload();
}

void frmDebrisFlowLADistrict::cmdHelp_Click()
{
    shell::modUtilsForms::ShowFormHelp(sHelpFileName, sHelpTopic);
}

} // namespace tools::debrisflow
