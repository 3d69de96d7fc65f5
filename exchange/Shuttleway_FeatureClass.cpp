// The target feature class of a transfer: the framework's schema copy, driven by the transfer's
// mappings, target name and removed fields.
#include "exchange/Shuttleway.h"
#include "framework/QvUtilsGen.h"
#include "platform/gdb/FeatureClass.h"

namespace exchange
{

std::shared_ptr<platform::gdb::FeatureClass>
Shuttleway::CopyFeatureClass(const platform::gdb::FeatureClass& pFeatureClass,
                             const WorkspacePtr& pWorkspace, bool& bExist,
                             const framework::common::dCollection* dParams)
{
    m_iStep = 0;
    auto utils = pUtils();
    if (!utils)
        return nullptr;
    return utils->CopyFeatureClass(pFeatureClass, pWorkspace, bExist, dParams);
}

} // namespace exchange
