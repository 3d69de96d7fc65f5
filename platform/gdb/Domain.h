#pragma once

#include "platform/com/Variant.h"
#include "platform/gdb/Field.h"

#include <string>
#include <vector>

namespace platform::gdb
{

enum class DomainType { Range = 1, CodedValue = 2 };

/// One code of a coded-value domain and its description.
struct CodedValue {
    platform::com::Variant code;
    std::string name;
};

/// An attribute domain of a workspace: a range (minimum, maximum) or a list of coded values, for
/// fields of one type. Names are unique in a workspace, ignoring case.
struct Domain {
    std::string name;
    std::string description;
    DomainType type = DomainType::CodedValue;
    FieldType fieldType = FieldType::Integer;
    double minValue = 0.0; ///< range domains
    double maxValue = 0.0;
    std::vector<CodedValue> codes; ///< coded-value domains, in order

    int CodeCount() const noexcept { return static_cast<int>(codes.size()); }
    /// True when the value lies in the range or is one of the codes (Null is always accepted).
    bool Accepts(const platform::com::Variant& value) const;
};

/// A subtype of a class: its code in the subtype field and its name.
struct Subtype {
    int code = 0;
    std::string name;
    friend bool operator==(const Subtype&, const Subtype&) = default;
};

} // namespace platform::gdb
