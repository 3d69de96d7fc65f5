/*
 * Turns a parameter's number into its key text by position in a fixed table, with the enum
 * ParameterConst supplying the numbers. The enum overload in the header casts and calls the
 * function here, so both share the same range check and the same table.
 */
#include "timeseries/ParameterConst.h"

#include <array>

namespace timeseries
{

std::string GetParamConst(std::int32_t inParam)
{
    // The order must follow ParameterConst entry by entry: E_DISPFIELD is 9 and finds "DISPFIELD",
    // the tenth text. The texts do not always repeat the member names (E_STRCON gives
    // "STRADOCON"), so a new key needs its text at the same position as its member. The size has
    // to grow with it; a size above the number of texts would leave null pointers at the end, from
    // which no std::string can be built.
    static constexpr std::array<const char*, 35> kKeys = {"TSPROCESSOR",
                                                          "TSTypeTABLE",
                                                          "TSTypeIDField",
                                                          "TSTypeNameField",
                                                          "TSValueField",
                                                          "TSDateTimeField",
                                                          "LinkFields",
                                                          "LinkField",
                                                          "STRADOCON",
                                                          "DISPFIELD",
                                                          "FromField",
                                                          "ToField",
                                                          "TimeSeriesTable",
                                                          "XMargin",
                                                          "YMargin",
                                                          "NumberFormat",
                                                          "FEATUREID",
                                                          "TSDISPLAY",
                                                          "ColorRampAlgorithm",
                                                          "LineSize",
                                                          "PointSize",
                                                          "QvProgmgr",
                                                          "WorkspacePath",
                                                          "WorkSpace",
                                                          "TSFromFeatureClass",
                                                          "TSToFeatureClass",
                                                          "TSIntFeatureClass",
                                                          "Debug",
                                                          "TypeIDValue",
                                                          "TSTableName",
                                                          "TSTargetTableName",
                                                          "TSIntensiveProperty",
                                                          "TSFromField",
                                                          "TSToField",
                                                          "TSAppend"};
    // Accepts 0 to 34; -1 and 35 both return an empty string instead of reading outside the table.
    if (inParam < 0 || inParam >= static_cast<std::int32_t>(kKeys.size()))
        return {};
    return kKeys[static_cast<std::size_t>(inParam)];
}

} // namespace timeseries
