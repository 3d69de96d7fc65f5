#pragma once

#include <cstdint>
#include <string>

namespace timeseries
{

/// The keys of the engine's parameter collection (GetParamConst gives each key's text).
enum class ParameterConst : std::int32_t {
    E_TSPROCESSORNAME = 0,
    E_TSTYPEIDTABLE,
    E_TSTYPEIDFIELD,
    E_TSTYPENAMEFIELD,
    E_TSVALUEFIELD,
    E_TSDATETIMEFIELD,
    E_LINKFIELDS,
    E_LINKFIELD,
    E_STRCON,
    E_DISPFIELD,
    E_FROMFIELD,
    E_TOFIELD,
    E_TIMESERIESTABLE,
    E_XMARGIN,
    E_YMARGIN,
    E_NUMBERFORMAT,
    E_FEATUREIDFIELD,
    E_TSDISPLAY,
    E_COLORRAMPALGORITHM,
    E_LineSize,
    E_PointSize,
    E_QvProgMgr,
    E_WorkspacePath,
    E_Workspace,
    E_TSFromFeatureClass,
    E_TSToFeatureClass,
    E_TSIntFeatureClass,
    E_Debug,
    E_TypeIDValue,
    E_TSTableName,
    E_TSTargetTableName,
    E_IsIntensiveProperty,
    E_TSFromField,
    E_TSToField,
    E_TSAppend,
};

/// The key text of a member; "" for any other value.
std::string GetParamConst(std::int32_t inParam);
inline std::string GetParamConst(ParameterConst inParam)
{
    return GetParamConst(static_cast<std::int32_t>(inParam));
}

} // namespace timeseries
