/*
 * Lets the user pick a flow direction and writes it to the edge elements of each feature handed to
 * Feature. Form_Load prepares the choices and fills the field list from the network's edge
 * classes. BeforeLayers copies the state of the controls into m_useAttribute and m_chosen, and
 * Feature works from those two, so BeforeLayers has to run before the first feature. The direction
 * goes to the network through Networks(); the feature row is only read.
 */
#include "tools/network/frmSetFlowDir.h"

#include "framework/common/dCollection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "tools/shell/modQuellithFunctions.h"

namespace tools::network
{

namespace net = platform::network;
using platform::com::Variant;

frmSetFlowDir::frmSetFlowDir()
    : NetworkLayerForm("frmSetFlowDir", "Set Flow Direction",
                        {"No layer selected to set flow direction!",
                         "Setting flow direction successfully completed!",
                         "Error occurred while setting flow direction!", "AssignFlowDirectionWk",
                         "Assign Flow Direction"})
{
    SetSize(7200, 3780);
    fraDirection.SetCaption("Select Flow Direction");
    const std::pair<platform::ui::OptionButton*, const char*> options[] = {
        {&OptUnIni, "Uninitialized"},
        {&OptWF, "With Digitized Direction"},
        {&OptAF, "Against Digitized Direction"},
        {&OptInDet, "Indeterminate"}};
    for (const auto& [option, caption] : options) {
        option->SetCaption(caption);
        option->SetContainer("fraDirection");
    }
    chkUseField.SetCaption("Assign based on attribute");
    fraAttribute.SetCaption("Select Attribute");
    lblField.SetCaption("Common Flow Direction Field");
    lblField.SetContainer("fraAttribute");
    cboFields.SetContainer("fraAttribute");
    cboFields.SetStyle(platform::ui::ComboBox::kDropDownList);
    // The list starts disabled to match the unticked box; the Click handler below then keeps the
    // two in step, with a value of 1 meaning ticked.
    cboFields.SetEnabled(false);
    chkUseField.Click = [this] { cboFields.SetEnabled(chkUseField.Value() == 1); };
}

void frmSetFlowDir::Form_Load()
{
    // An option button that is on holds -1 here, which is why BeforeLayers tests for non-zero and
    // not for 1.
    OptUnIni.SetValue(-1);
    chkUseField.SetValue(0);
    int tab = 0;
    // The order of this list is the tab order: cmdOK gets 0 and OptInDet, the last, gets 8. The
    // casts give the braced list a single element type.
    for (platform::ui::Control* control :
         {static_cast<platform::ui::Control*>(&cmdOK),
          static_cast<platform::ui::Control*>(&cmdCancel),
          static_cast<platform::ui::Control*>(&cmdHelp),
          static_cast<platform::ui::Control*>(&chkUseField),
          static_cast<platform::ui::Control*>(&cboFields),
          static_cast<platform::ui::Control*>(&OptUnIni),
          static_cast<platform::ui::Control*>(&OptWF), static_cast<platform::ui::Control*>(&OptAF),
          static_cast<platform::ui::Control*>(&OptInDet)})
        control->SetTabIndex(tab++);
    NetworkLayerForm::Form_Load();

    // The integer fields that every edge class of the network has, shown or not.
    framework::common::dCollection names;
    std::vector<std::shared_ptr<platform::gdb::Table>> tables;
    // Without a network, or without a workspace holding it, both collections stay empty and the
    // attribute choice ends up disabled below.
    if (const auto held = m_pGN ? net::NetworkWorkspaces::Instance().Holding(*m_pGN) : nullptr) {
        for (const net::NetworkClass& c : m_pGN->Classes()) {
            // Junction classes are passed over, because their fields would otherwise take part in
            // the comparison of common names.
            if (c.featureType != net::FeatureType::SimpleEdge &&
                c.featureType != net::FeatureType::ComplexEdge)
                continue;
            auto table = held->Workspace()->OpenFeatureClass(c.name);
            shell::modQuellithFunctions::GetIntegerFieldNames(*table, names);
            tables.push_back(std::move(table));
        }
    }
    // This needs the complete table list, so it runs after the loop and not once per class.
    shell::modQuellithFunctions::KeepCommonFieldNames(tables, names);
    for (const std::string& key : names.ReturnKeys())
        cboFields.AddItem(names.GetValueString(key));
    // Disabling the box is enough to rule out attribute mode, since BeforeLayers also asks whether
    // it is enabled.
    if (cboFields.ListCount() == 0) {
        chkUseField.SetEnabled(false);
        cboFields.SetEnabled(false);
    } else {
        cboFields.SetListIndex(0);
    }
}

void frmSetFlowDir::BeforeLayers()
{
    m_useAttribute = chkUseField.Enabled() && chkUseField.Value() == 1;
    // Uninitialized stands if no option button is on.
    m_chosen = net::FlowDirection::Uninitialized;
    const std::pair<platform::ui::OptionButton*, net::FlowDirection> options[] = {
        {&OptUnIni, net::FlowDirection::Uninitialized},
        {&OptWF, net::FlowDirection::WithDigitized},
        {&OptAF, net::FlowDirection::AgainstDigitized},
        {&OptInDet, net::FlowDirection::Indeterminate}};
    for (const auto& [option, flow] : options)
        if (option->Value() != 0)
            m_chosen = flow;
}

void frmSetFlowDir::Feature(const LayerRun& layer, platform::gdb::Row& feature,
                            net::EnumNetEID& edges, platform::gdb::Cursor&)
{
    net::FlowDirection flow = m_chosen;
    if (m_useAttribute) {
        auto found = m_fieldIndexes.find(layer.featureClass->Name());
        if (found == m_fieldIndexes.end())
            found = m_fieldIndexes
                        .emplace(layer.featureClass->Name(),
                                 layer.featureClass->FindField(cboFields.Text()))
                        .first;
        // A class without the field has a negative index and yields an empty Variant, so the
        // chosen direction stays in force.
        const Variant value = found->second >= 0 ? feature.Value(found->second) : Variant();
        if (!value.IsNull() && !value.IsEmpty() && value.IsNumeric()) {
            const double code = value.ToDouble();
            // The exact comparison comes before the cast, so only known codes are converted: a
            // stored 2 becomes FlowDirection(2), while 7 or 1.5 leaves m_chosen in place.
            if (code == 0.0 || code == 1.0 || code == 2.0 || code == 3.0)
                flow = net::FlowDirection(std::int32_t(code));
        }
    }
    // The enumeration is rewound first so that Next() starts at the first element; all elements of
    // the feature get the same direction.
    edges.Reset();
    for (std::int32_t i = 0, n = edges.Count(); i < n; ++i)
        Networks().SetFlowDirection(*m_pGN, edges.Next(), flow);
}

} // namespace tools::network
