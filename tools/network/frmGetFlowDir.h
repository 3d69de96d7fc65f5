#pragma once

#include "tools/network/NetworkLayerForm.h"

#include <map>
#include <optional>

namespace platform::gdb
{
struct Domain;
class Workspace;
} // namespace platform::gdb

namespace tools::network
{

/// "Store Flow Direction": writes, into the field m_sFlowDirField of each feature of the picked
/// edge layers, the current network's flow direction of the feature's first edge element (-1
/// for a feature with none). A class without the field gets it first, with the coded-value
/// domain NerinFlowDirections, before editing starts.
class frmGetFlowDir final : public NetworkLayerForm
{
  public:
    frmGetFlowDir();

    std::string m_sFlowDirField;

    /// The worker; 0, 20000 or the error's number (shown already).
    std::int32_t StoreFlowDirectionWk() { return RunWorker(); }
    /// Builds the flow-direction field with the domain and adds it to the class; false when
    /// that fails.
    bool AddFlowDirField(const std::shared_ptr<platform::gdb::FeatureClass>& pFeatureClass,
                         const platform::gdb::Domain& pDomain);
    /// The domain NerinFlowDirections of the workspace, added when it has none; nothing when
    /// anything fails.
    std::optional<platform::gdb::Domain>
    AddFlowDirDomain(const std::shared_ptr<platform::gdb::Workspace>& pWorkspace);

  private:
    bool PrepareLayer(LayerRun& layer) override;
    bool WritesFeatures() const override { return true; }
    void Feature(const LayerRun& layer, platform::gdb::Row& feature,
                 platform::network::EnumNetEID& edges, platform::gdb::Cursor& cursor) override;

    std::map<std::string, int> m_fieldIndexes; // by class name
};

} // namespace tools::network
