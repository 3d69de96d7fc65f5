/*
 * Stores the network's flow direction on the features of the picked edge layers, as the steps that
 * NetworkLayerForm's worker calls for. The preparation step makes sure a layer's class has the
 * field m_sFlowDirField, adding the coded-value domain to the workspace first because the field
 * refers to it by name. The feature step then reads the direction of one edge element from the
 * logical network and writes it through the cursor it is handed. m_sFlowDirField must hold the
 * field name before either step runs.
 */
#include "tools/network/frmGetFlowDir.h"

#include "framework/QvUtilsGen.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Domain.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/network/GeometricNetwork.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"

namespace tools::network
{

namespace gdb = platform::gdb;
using platform::com::Variant;

frmGetFlowDir::frmGetFlowDir()
    : NetworkLayerForm("frmGetFlowDir", "Store Flow Direction",
                        {"No layer selected to store flow direction!",
                         "Storing flow direction successfully completed!",
                         "Error occurred while storing flow direction!", "StoreFlowDirectionWk",
                         "Storing Flow Direction"})
{
    SetSize(3975, 3780);
}

std::optional<gdb::Domain>
frmGetFlowDir::AddFlowDirDomain(const std::shared_ptr<gdb::Workspace>& pWorkspace)
{
    try {
        // A domain already there under this name is returned as it stands; its codes are not
        // compared with the list below.
        if (auto found = pWorkspace->FindDomain("NerinFlowDirections"))
            return found;
        gdb::Domain domain;
        domain.name = "NerinFlowDirections";
        domain.type = gdb::DomainType::CodedValue;
        domain.fieldType = gdb::FieldType::Integer;
        const char* names[] = {"Uninitialized", "WithDigitized", "AgainstDigitized",
                               "Indeterminate"};
        // The position of a name is its code, 0 for Uninitialized up to 3 for Indeterminate.
        // Feature stores the network's value as a plain number, so reordering the names would
        // change what stored numbers read as.
        for (std::int16_t code = 0; code < 4; ++code)
            domain.codes.push_back({Variant(code), names[code]});
        pWorkspace->AddDomain(domain);
        return domain;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool frmGetFlowDir::AddFlowDirField(const std::shared_ptr<gdb::FeatureClass>& pFeatureClass,
                                    const gdb::Domain& pDomain)
{
    try {
        std::optional<gdb::Field> field =
            gdb::Field::Make(m_sFlowDirField, gdb::FieldType::Integer);
        field->nullable = true;
        field->editable = true;
        field->defaultValue = Variant(std::int16_t(0));
        field->domainName = pDomain.name;
        return shell::Quellith9Context::Instance().Utils().AddField2ITable(pFeatureClass, &field);
    } catch (const std::exception&) {
        return false;
    }
}

bool frmGetFlowDir::PrepareLayer(LayerRun& layer)
{
    int index = layer.featureClass->FindField(m_sFlowDirField);
    if (index < 0) {
        const auto domain = AddFlowDirDomain(layer.featureClass->GetWorkspace());
        if (!domain)
            Raise(shell::modConst::kErrGeneralFailure,
                  "Problem creating NerinFlowDirections domain");
        // A field that cannot be added costs only this layer, whereas a missing domain is raised
        // as an error.
        if (!AddFlowDirField(layer.featureClass, *domain)) {
            Say("Flow direction field could not be created in " + layer.layer->Name() + ".\r\n" +
                "Ignoring this layer!");
            return false;
        }
        // The new field's position is known only by looking it up again.
        index = layer.featureClass->FindField(m_sFlowDirField);
    }
    return index >= 0;
}

void frmGetFlowDir::Feature(const LayerRun& layer, gdb::Row& feature,
                            platform::network::EnumNetEID& edges, gdb::Cursor& cursor)
{
    // The field is looked up by name at the first feature of a class; later features reuse the
    // position.
    auto found = m_fieldIndexes.find(layer.featureClass->Name());
    if (found == m_fieldIndexes.end())
        found =
            m_fieldIndexes
                .emplace(layer.featureClass->Name(), layer.featureClass->FindField(m_sFlowDirField))
                .first;
    edges.Reset();
    // Element id 0 stands for no element. A feature with three elements gets the direction of the
    // first alone; one with none gets -1, which is outside the domain's codes 0 to 3.
    const platform::network::Eid first = edges.Count() > 0 ? edges.Next() : 0;
    const std::int32_t flow =
        first == 0 ? -1 : std::int32_t(m_pGN->Logical().GetFlowDirection(first));
    feature.SetValue(found->second, Variant(flow));
    cursor.UpdateRow(feature);
}

} // namespace tools::network
