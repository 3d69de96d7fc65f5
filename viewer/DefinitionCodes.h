#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace leafscope
{

/// One coded list of the XML Creator: labels in the order the list shows them, each with the
/// code the configuration stores.
struct CodeList {
    struct Entry {
        const char* label;
        std::int16_t code;
    };
    std::vector<Entry> entries;

    /// The code of a label (exact); -1 for any other text.
    std::int16_t Code(std::string_view label) const;
    /// The label of a code; "-1" for a code without one.
    std::string Label(std::int16_t code) const;
};

/// Layer types: every code the framework reads (0 to 13).
const CodeList& LayerTypes();
const CodeList& FeatureTypes();
const CodeList& ShapeTypes();
const CodeList& FieldTypes();

std::int16_t LayerTypeCode(std::string_view label);
std::int16_t FeatureTypeCode(std::string_view label);
std::int16_t ShapeTypeCode(std::string_view label);
std::int16_t FieldTypeCode(std::string_view label);
std::string LayerTypeLabel(std::int16_t code);
std::string FeatureTypeLabel(std::int16_t code);
std::string ShapeTypeLabel(std::int16_t code);
std::string FieldTypeLabel(std::int16_t code);

} // namespace leafscope
