/*
 * Maps numeric identifiers to fixed texts: one range yields key names, the other the default
 * descriptions of framework errors. An identifier outside both ranges has no text.
 */
#include "framework/common/QvKeyConstants.h"

#include <array>
#include <string_view>

namespace framework::common
{

namespace
{

// Position is meaning: entry i belongs to E_Title + i, so the order must follow the constants, and
// a new name needs the array size and the range end adjusted too.
constexpr std::array<std::string_view, 52> kKeyNames = {
    "Title",
    "HelpTopic",
    "MapName",
    "DefaultLocation",
    "iVerify",
    "VectorLocation",
    "RasterLocation",
    "TimeSeriesLocation",
    "FrameworkConfig",
    "TemplateView",
    "ProgParams",
    "MapViews",
    "QvLayers",
    "QvLayer",
    "QvFields",
    "QvField",
    "TargetLocation",
    "TargetDatasets",
    "TagName",
    "Name",
    "Alias",
    "Desc",
    "LayerType",
    "FeatureType",
    "ShapeType",
    "CanCreate",
    "Type",
    "FieldWidth",
    "Decimals",
    "AllowNull",
    "Null",
    "ConfigNodeName",
    "DefaultConfig",
    "QvFunctions",
    "QvFunction",
    "HelpFileName",
    "SchemaDatabaseLocation",
    "DllPath",
    "DomainName",
    "SubtypeName",
    "HasZ",
    "HasM",
    "LayerKeys",
    "LayerKey",
    "Value",
    "UserForm",
    "UserFormdParams",
    "FormIcon",
    "FormBgColor",
    "AdditionalParams",
    "Required",
    "ForInput",
};

constexpr std::array<std::string_view, 5> kErrorTexts = {
    "OperationCancelled.", "IncorrectArguments.",        "IncorrectFieldDefinition.",
    "GeneralFailure.",     "OtherErrorsOnTheInputForm.",
};

} // namespace

std::optional<std::string> ResString(std::int32_t id)
{
    if (id >= E_Title && id <= E_ForInput)
        return std::string(kKeyNames[static_cast<std::size_t>(id - E_Title)]);
    // Subtracting the first number gives the index: 20003 - 20000 = 3, which is "GeneralFailure.".
    if (id >= E_OperationCancelled && id <= E_OtherInputFormError)
        return std::string(kErrorTexts[static_cast<std::size_t>(id - E_OperationCancelled)]);
    return std::nullopt;
}

// Turns an unknown identifier into an empty string, where ResString lets the caller tell the
// difference.
std::string KeyName(QvKeyConstants id) { return ResString(id).value_or(std::string()); }

} // namespace framework::common
