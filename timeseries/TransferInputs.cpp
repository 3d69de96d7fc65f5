/*
 * Turns loosely typed parameters into checked inputs and exceptions into report text. From gathers
 * the manager, the GIS helper and the workspace without failing on a missing workspace;
 * FeatureClass and RequireField then throw when something needed is absent.
 */
#include "timeseries/TransferInputs.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "timeseries/Chronel9Context.h"
#include "timeseries/ParameterConst.h"

namespace timeseries
{

std::string ErrorText(const std::exception& error)
{
    // Only platform errors carry a number of their own; other exceptions are given the generic
    // one, so the text has the same shape for both.
    if (const auto* platformError = dynamic_cast<const platform::Error*>(&error))
        return std::to_string(platformError->Number()) + ", " + platformError->Description();
    return std::to_string(platform::errors::kGeneric) + ", " + error.what();
}

TransferInputs TransferInputs::From(const framework::common::dCollection& dParams)
{
    TransferInputs inputs;
    inputs.progMgr =
        dParams.GetValue(GetParamConst(ParameterConst::E_QvProgMgr)).As<framework::QvProgWorkMgr>();
    // The helper is a plain pointer that the struct does not own; its owner is the manager or the
    // library context.
    if (inputs.progMgr && inputs.progMgr->pUtils())
        inputs.utils = inputs.progMgr->pUtils().get();
    else
        inputs.utils = &Chronel9Context::Instance().Utils();
    inputs.workspacePath = dParams.GetValueString(GetParamConst(ParameterConst::E_WorkspacePath));
    inputs.workspace =
        dParams.GetValue(GetParamConst(ParameterConst::E_Workspace)).As<platform::gdb::Workspace>();
    // A workspace passed in wins over the path. If opening fails, the null stays and FeatureClass
    // reports it with the path.
    if (!inputs.workspace && !inputs.workspacePath.empty()) {
        std::string location = inputs.workspacePath;
        inputs.workspace = inputs.utils->OpenVectorWorkSpace(location, 0);
    }
    return inputs;
}

std::shared_ptr<platform::gdb::FeatureClass>
TransferInputs::FeatureClass(const framework::common::dCollection& dParams,
                             const std::string& key) const
{
    const std::string name = dParams.GetValueString(key);
    if (!workspace)
        throw platform::Error(platform::errors::kNotFound, "TSProcessor",
                              "the workspace " + workspacePath + " cannot be opened");
    // An empty name skips the lookup and falls into the same error as an unknown one.
    auto fc = name.empty() ? nullptr : utils->OpenFeatureClass(workspace, name);
    if (!fc)
        throw platform::Error(platform::errors::kNotFound, "TSProcessor",
                              key + ": the feature class \"" + name + "\" is not in " +
                                  workspacePath);
    return fc;
}

int TransferInputs::RequireField(const platform::gdb::Table& table, const std::string& field,
                                 const std::string& what)
{
    // Index 0 is a valid column, so only a negative result means absent; an empty name is treated
    // as absent without asking the table.
    const int index = field.empty() ? -1 : table.FindField(field);
    if (index < 0)
        throw platform::Error(platform::errors::kNotFound, "TSProcessor",
                              what + ": the field \"" + field + "\" is not in " + table.Name());
    return index;
}

} // namespace timeseries
