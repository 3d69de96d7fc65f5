/*
 * Finds, for each junction of the picked layers, the next junction of its class downstream and
 * writes that junction's identifier into a field. Form_Load offers the integer fields that the
 * junction classes share, and PrepareLayer makes sure the output field exists. BeforeLayers clears
 * the per-layer state, which StateOf then fills when Feature first meets a layer. Feature also
 * collects the downstream junctions without an identifier, and Completed writes them to a log.
 */
#include "tools/attributes/frmNextDSJunctions.h"

#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "tools/attributes/ToolLog.h"
#include "tools/attributes/modNerinVectorTools.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"

namespace tools::attributes
{

namespace
{

namespace gdb = platform::gdb;
namespace net = platform::network;
using platform::com::Variant;

} // namespace

frmNextDSJunctions::frmNextDSJunctions()
    : NetworkLayerForm("frmNextDSJunctions", "Find Next Downstream Junction",
                       {"No layer selected for finding the next downstream junction!",
                        "Find next downstream operation successfully completed!",
                        "Error occurred while finding next downstream junction!", "frmLengthDown",
                        "Finding Next Downstream", "Finding Next Downstream", ""})
{
    // This form handles junctions only, so the layer kinds are fixed here once.
    Texts& texts = FormTexts();
    texts.listed = {net::FeatureType::SimpleJunction, net::FeatureType::ComplexJunction};
    texts.elements = net::ElementType::Junction;
    SetSize(5295, 6240);
    fraLayers.SetTop(780);
    lboLayers.SetMultiSelect(platform::ui::kMultiSelectExtended);
    // The option buttons start at 5100 and are 255 high, so they end at 5355 and leave room for
    // these buttons at 5640.
    for (platform::ui::Control* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetTop(5640);
    Label2.SetCaption("Flow direction must be set in the network for this tool to work properly. "
                      "If flow direction has not been set, click Cancel. Otherwise click OK to "
                      "continue.");
    Label1.SetCaption("Common NerinID field for all junctions in the network (This field will be "
                      "used to assign NextDownID for the junctions)");
    Label3.SetCaption("Do you want to use spatially coincident junctions from the same feature "
                      "class if the downstream junction is in a different feature class? "
                      "Selecting 'Yes' might slow the computation.");
    cboNerinIDField.SetStyle(platform::ui::ComboBox::kDropDownList);
    optYes.SetCaption("Yes");
    optNo.SetCaption("No");
}

void frmNextDSJunctions::Form_Load()
{
    // -1 is the "on" value of an option button. "No" is therefore the default, and coincident
    // junctions are used only if the user asks for them.
    optNo.SetValue(-1);
    NetworkLayerForm::Form_Load();
    // The integer fields every junction class of the network has, shown or not.
    framework::common::dCollection names;
    std::vector<std::shared_ptr<gdb::Table>> tables;
    if (const auto held = m_pGN ? net::NetworkWorkspaces::Instance().Holding(*m_pGN) : nullptr) {
        for (const net::NetworkClass& c : m_pGN->Classes()) {
            // The network's own class of bare edge ends holds no user data to copy.
            if ((c.featureType != net::FeatureType::SimpleJunction &&
                 c.featureType != net::FeatureType::ComplexJunction) ||
                c.orphanJunctions)
                continue;
            auto table = held->Workspace()->OpenFeatureClass(c.name);
            shell::modQuellithFunctions::GetIntegerFieldNames(*table, names);
            tables.push_back(std::move(table));
        }
    }
    // A name stays only if each class opened above has it, so a single class without the field
    // takes it off the list.
    shell::modQuellithFunctions::KeepCommonFieldNames(tables, names);
    for (const std::string& key : names.ReturnKeys())
        cboNerinIDField.AddItem(names.GetValueString(key));
    if (cboNerinIDField.ListCount() == 0) {
        Say("No common NerinID field could be found!");
        Hide();
        // The form closes here because there is no field to choose, and the return skips selecting
        // an entry in an empty list.
        Unload();
        return;
    }
    cboNerinIDField.SetListIndex(0);
}

bool frmNextDSJunctions::AddNextDownIDField(const std::shared_ptr<gdb::FeatureClass>& pFeatureClass)
{
    try {
        // An integer field, matching the 32-bit -1 that Feature writes when there is no next
        // junction.
        std::optional<gdb::Field> field =
            gdb::Field::Make(m_sNextDownIDField, gdb::FieldType::Integer);
        field->length = 4;
        field->nullable = true;
        field->editable = true;
        return shell::Quellith9Context::Instance().Utils().AddField2ITable(pFeatureClass, &field);
    } catch (const std::exception&) {
        return false;
    }
}

bool frmNextDSJunctions::PrepareLayer(LayerRun& layer)
{
    // The field is looked for again after adding, so Feature does not get a negative index from an
    // add that only claimed to work.
    if (layer.featureClass->FindField(m_sNextDownIDField) < 0 &&
        (!AddNextDownIDField(layer.featureClass) ||
         layer.featureClass->FindField(m_sNextDownIDField) < 0)) {
        Say("NextDownID field could not be created in " + layer.layer->Name() + ".\r\n" +
            "Ignoring this layer!");
        return false;
    }
    return true;
}

void frmNextDSJunctions::BeforeLayers()
{
    // Read once, so every feature of the run follows the same choice.
    m_coincident = optYes.Value() != 0;
    // Drops the identifiers and the Null lists of an earlier run, which Completed would otherwise
    // report again.
    m_layers.clear();
}

// Only the last entry is compared, which relies on the layers being worked through one after
// another. The first call for a layer reads its whole class; later calls just return the entry.
// The reference holds only until the next layer is added, since the vector may then move its
// elements.
frmNextDSJunctions::LayerState& frmNextDSJunctions::StateOf(const LayerRun& layer)
{
    if (m_layers.empty() || m_layers.back().first != layer.layer.get()) {
        LayerState state;
        state.alias = layer.featureClass->AliasName();
        state.nextDownIndex = layer.featureClass->FindField(m_sNextDownIDField);
        // The identifiers of the class, read once: a downstream junction is one of them.
        const int identifier = layer.featureClass->FindField(cboNerinIDField.Text());
        // Reads without a filter, because the next junction may be any row of the class and not
        // just one being written.
        auto cursor = layer.featureClass->Search(nullptr, true);
        // A missing identifier field gives Null for each row, so Feature will list those junctions
        // instead of copying a value.
        while (const auto row = cursor->NextRow())
            state.identifiers[row->OID()] =
                identifier >= 0 ? row->Value(identifier) : Variant::Null();
        m_layers.emplace_back(layer.layer.get(), std::move(state));
    }
    return m_layers.back().second;
}

void frmNextDSJunctions::Feature(const LayerRun& layer, gdb::Row& feature, net::EnumNetEID&,
                                 gdb::Cursor& cursor)
{
    LayerState& state = StateOf(layer);
    std::int32_t next = 0;
    // A result of 1 means that next holds the object id of the junction found; any other result
    // leads to the -1 below.
    if (modNerinVectorTools::FindNextDownstreamJunction(feature, next, m_coincident) == 1) {
        const auto found = state.identifiers.find(next);
        const Variant value = found == state.identifiers.end() ? Variant::Null() : found->second;
        // The id noted is that of the downstream junction, not of this feature, whose value stays
        // as it was. If features 5 and 6 both lead to junction 12 and it has no identifier, 12 is
        // listed twice.
        if (value.IsNull() || value.IsEmpty())
            state.nullIds.push_back(next);
        else
            feature.SetValue(state.nextDownIndex, value);
    } else {
        feature.SetValue(state.nextDownIndex, Variant(std::int32_t(-1)));
    }
    cursor.UpdateRow(feature);
}

void frmNextDSJunctions::Completed()
{
    std::string log;
    for (const auto& [layer, state] : m_layers) {
        // Layers without such junctions get no heading, so an empty log means that nothing went
        // wrong in any layer.
        if (state.nullIds.empty())
            continue;
        log += "ObjectIDs for junctions with incorrectly-assigned NerinIDs within " + state.alias +
               ":\r\n";
        for (std::int64_t id : state.nullIds)
            log += std::to_string(id) + "\r\n";
    }
    // A run without Null identifiers neither writes the file nor shows the warning.
    if (log.empty())
        return;
    const auto path = WriteToolLog(*m_pApp, "NextDSJunctionErrors.log", log);
    Say("Warning: Some NerinIDs were not assigned correctly.  NextDownIDs for those NerinIDs could "
        "not be determined.\r\nThe ObjectIDs for these junctions have been written to " +
        path.string());
}

} // namespace tools::attributes
