#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace framework::common
{

/// Identifiers of the framework's string table: the configuration's element and attribute
/// names and the keys of a layer request's parameter collection.
enum QvKeyConstants : std::int32_t {
    E_Title = 101,
    E_HelpTopic = 102,
    E_MapName = 103,
    E_DefaultLocation = 104,
    E_Verify = 105,
    E_VectorLocation = 106,
    E_RasterLocation = 107,
    E_TimeSeriesLocation = 108,
    E_RootNodeName = 109,
    E_TemplateView = 110,
    E_ProgParams = 111,
    E_MapViews = 112,
    E_LayersNode = 113,
    E_LayerNode = 114,
    E_Fields = 115,
    E_Field = 116,
    E_TargetLocation = 117,
    E_TargetDatasets = 118,
    E_TagName = 119,
    E_Name = 120,
    E_Alias = 121,
    E_Desc = 122,
    E_LayerType = 123,
    E_FeatureType = 124,
    E_ShapeType = 125,
    E_CanCreate = 126,
    E_Type = 127,
    E_FieldWidth = 128,
    E_Decimals = 129,
    E_AllowNull = 130,
    E_Null = 131,
    E_ConfigNodeName = 132,
    E_DefaultNodeName = 133,
    E_QvFunctions = 134,
    E_QvFunction = 135,
    E_HelpFileName = 136,
    E_SchemaDatabaseLocation = 137,
    E_DllPath = 138,
    E_DomainName = 139,
    E_SubtypeName = 140,
    E_HasZ = 141,
    E_HasM = 142,
    E_LayerKeys = 143,
    E_LayerKey = 144,
    E_Value = 145,
    E_UserForm = 146,
    E_UserFormdParams = 147,
    E_FORMICON = 148,
    E_FORMBGCOLOR = 149,
    E_ADDITONALPARAMS = 150,
    E_Required = 151,
    E_ForInput = 152,
};

/// The framework's own error numbers (raised with 0x80040000 added).
enum QvErrors : std::int32_t {
    E_OperationCancelled = 20000,
    e_incorrectarguments = 20001,
    E_IncorrectFieldDefinition = 20002,
    E_GeneralFailure = 20003,
    E_OtherInputFormError = 20004,
};

/// The string-table text of an identifier (101 to 152, 20000 to 20004); nullopt when the table
/// holds none. The table is constant: it needs no loading before use.
std::optional<std::string> ResString(std::int32_t id);

/// The text of a key name the table is known to hold ("" never happens for a QvKeyConstants).
std::string KeyName(QvKeyConstants id);

} // namespace framework::common
