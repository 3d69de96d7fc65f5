/*
 * Computes, for each feature of the picked network layers, the length of its way downstream and
 * writes it into one field. SetJunction picks junction or edge mode, and Form_Load then offers the
 * length fields that the edge classes share. In a run, PrepareLayer makes sure the output field
 * exists, and BeforeLayers must build m_lengths before Feature uses it. Feature writes one row and
 * counts those without an outlet, and Completed reports that count.
 */
#include "tools/attributes/frmLengthDown.h"

#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "tools/attributes/DownstreamLengths.h"
#include "tools/network/modNetworkUtils.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"

namespace tools::attributes
{

namespace
{

namespace gdb = platform::gdb;
namespace net = platform::network;
using platform::com::Variant;

bool IsEdgeClass(const net::NetworkClass& c)
{
    return c.featureType == net::FeatureType::SimpleEdge ||
           c.featureType == net::FeatureType::ComplexEdge;
}

} // namespace

frmLengthDown::frmLengthDown()
    : NetworkLayerForm("frmLengthDown", "Downstream Length",
                       {"No layer selected to compute Length Down!",
                        "Calculate Length Downstream successfully completed!",
                        "Error occurred while calculating length downstream !", "frmLengthDown",
                        "Calculating Length Downstream", "Calculating Length Downstream",
                        "Calculate Length Downstream for Edges"})
{
    // The buttons at 4440 sit just below the length field box, which starts at 4020 and is 315
    // high, so it ends at 4335.
    SetSize(3975, 5040);
    fraLayers.SetTop(780);
    lboLayers.SetMultiSelect(platform::ui::kMultiSelectExtended);
    for (platform::ui::Control* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetTop(4440);
    Label2.SetCaption("Flow direction must be set in the network for this tool to work properly. "
                      "If flow direction has not been set, click Cancel. Otherwise click OK to "
                      "continue.");
    Label1.SetCaption("Common length field for all edges in the network (This field will be used "
                      "to compute downstream length)");
    // The list-only style keeps out typed text, so BeforeLayers gets a field name that Form_Load
    // listed.
    cboLengthField.SetStyle(platform::ui::ComboBox::kDropDownList);
}

frmLengthDown::~frmLengthDown() = default;

void frmLengthDown::SetJunction(bool junction)
{
    m_bJunction = junction;
    // A reference, so the changes below reach the form's own texts and not a copy.
    Texts& texts = FormTexts();
    if (junction) {
        texts.listed = {net::FeatureType::SimpleJunction, net::FeatureType::ComplexJunction};
        texts.elements = net::ElementType::Junction;
        texts.operationName = "Calculate Length Downstream for Junctions";
    } else {
        texts.listed = {net::FeatureType::SimpleEdge, net::FeatureType::ComplexEdge};
        texts.elements = net::ElementType::Edge;
        texts.operationName = "Calculate Length Downstream for Edges";
    }
}

void frmLengthDown::Form_Load()
{
    NetworkLayerForm::Form_Load();
    // The numeric fields every edge class of the network has, whether shown or not; the junction
    // command measures along the edges too.
    framework::common::dCollection names;
    // Kept beside the names because the common ones can be told only once every edge class has
    // been opened.
    std::vector<std::shared_ptr<gdb::Table>> tables;
    // Without a network, or a workspace that holds it, no class is opened and names stays empty,
    // which leads to the message below.
    if (const auto held = m_pGN ? net::NetworkWorkspaces::Instance().Holding(*m_pGN) : nullptr) {
        for (const net::NetworkClass& c : m_pGN->Classes()) {
            if (!IsEdgeClass(c))
                continue;
            auto table = held->Workspace()->OpenFeatureClass(c.name);
            shell::modQuellithFunctions::GetNumericFieldNames(*table, names);
            tables.push_back(std::move(table));
        }
    }
    shell::modQuellithFunctions::KeepCommonFieldNames(tables, names);
    // The key only finds the entry; the list shows the value stored under it.
    for (const std::string& key : names.ReturnKeys())
        cboLengthField.AddItem(names.GetValueString(key));
    if (cboLengthField.ListCount() == 0) {
        Say("No common length field could be found!");
        Hide();
        Unload();
        // Leaving here keeps SetListIndex(0) from running on an empty list.
        return;
    }
    cboLengthField.SetListIndex(0);
}

bool frmLengthDown::AddLengthDownField(const std::shared_ptr<gdb::FeatureClass>& pFeatureClass)
{
    try {
        std::optional<gdb::Field> field =
            gdb::Field::Make(m_sLengthDownField, gdb::FieldType::Double);
        field->length = 8;
        // Needed because Feature writes Null for a feature that reaches no outlet.
        field->nullable = true;
        field->editable = true;
        return shell::Quellith9Context::Instance().Utils().AddField2ITable(pFeatureClass, &field);
    } catch (const std::exception&) {
        // An exception becomes a plain failure, so PrepareLayer can report the layer by name.
        return false;
    }
}

bool frmLengthDown::PrepareLayer(LayerRun& layer)
{
    // The conditions run in order: look for the field, add it if missing, then look again. The
    // second look catches an add that reported success but left no field to find.
    if (layer.featureClass->FindField(m_sLengthDownField) < 0 &&
        (!AddLengthDownField(layer.featureClass) ||
         layer.featureClass->FindField(m_sLengthDownField) < 0)) {
        // The text names the default field whatever the configured one.
        Say("LengthDown field could not be created in " + layer.layer->Name() + ".\r\n" +
            "Ignoring this layer!");
        return false;
    }
    return true;
}

void frmLengthDown::BeforeLayers()
{
    // A form can run more than once. The index cache is keyed by raw pointers, so entries of an
    // earlier run must not be matched against the classes of this one.
    m_unreached = 0;
    m_fieldIndexes.clear();
    const net::TraceFlowSolver solver =
        network::modNetworkUtils::CreateTraceFlowSolver({}, 0, false, {});
    // Built anew for each run, so it uses the length field chosen this time.
    m_lengths = std::make_unique<DownstreamLengths>(
        *m_pGN, solver,
        DownstreamLengths::EdgeValues(*m_pGN, *Networks().Workspace(), cboLengthField.Text()));
}

void frmLengthDown::Feature(const LayerRun& layer, gdb::Row& feature, net::EnumNetEID& elements,
                            gdb::Cursor& cursor)
{
    // Starts at 0, not empty: a feature without a usable junction keeps 0, while Null is left for
    // one that has no way to an outlet.
    std::optional<double> length = 0.0;
    if (m_bJunction) {
        // Only the first element counts for a junction feature, and 0 stands for none.
        net::Eid junction = elements.Count() > 0 ? elements.Ids().front() : 0;
        // An unconnected junction is replaced by a connected one at the same place. If that search
        // gives 0, the length stays 0.
        if (junction != 0 && !network::modNetworkUtils::IsConnectedJunction(junction, m_pGN.get()))
            junction = network::modNetworkUtils::FindConnectedCoincidentJunction(junction, m_pGN);
        if (junction != 0)
            length = m_lengths->OfJunction(junction);
    } else {
        length = m_lengths->OfEdges(elements.Ids());
    }
    if (!length)
        ++m_unreached;
    // The field is looked up once per class and then taken from the map, since this method runs
    // for each feature.
    auto index = m_fieldIndexes.find(layer.featureClass.get());
    if (index == m_fieldIndexes.end())
        index = m_fieldIndexes
                    .emplace(layer.featureClass.get(),
                             layer.featureClass->FindField(m_sLengthDownField))
                    .first;
    feature.SetValue(index->second, length ? Variant(*length) : Variant::Null());
    cursor.UpdateRow(feature);
}

void frmLengthDown::Completed()
{
    // With a count of 4 and the field LengthDown, the text reads "4 features reach no outlet;
    // their LengthDown is Null."
    if (m_unreached > 0)
        Say(std::to_string(m_unreached) + " features reach no outlet; their " + m_sLengthDownField +
            " is Null.");
}

} // namespace tools::attributes
