/*
 * Builds field descriptions and keeps them in an ordered collection that is searched by name or
 * alias. Every look-up goes through one comparison, and Add and Delete rely on the same look-up,
 * so a name counts as a duplicate exactly when FindField would find it. Look-ups report a miss as
 * -1, while a bad index, a duplicate or a failed deletion throws.
 */
#include "platform/gdb/Field.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <cctype>

namespace platform::gdb
{

namespace
{

constexpr const char* kSource = "platform.gdb.Fields";

// Compares without outer spaces and letter case: " NerinID" and "NERINID " are both seven
// characters after trimming and match. Inner spaces count, and a name of spaces only equals the
// empty name.
bool SameName(std::string_view a, std::string_view b)
{
    auto trim = [](std::string_view s) {
        const auto first = s.find_first_not_of(' ');
        if (first == std::string_view::npos)
            return std::string_view{};
        return s.substr(first, s.find_last_not_of(' ') - first + 1);
    };
    a = trim(a);
    b = trim(b);
    // The sizes must be compared first, because std::equal reads as many characters from b as a
    // has. The casts are needed because toupper is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

Field Field::Make(std::string name, FieldType type, int length, int precision, int scale)
{
    Field field;
    field.name = std::move(name);
    field.type = type;
    field.length = length;
    field.precision = precision;
    field.scale = scale;
    return field;
}

Field Field::MakeOid(std::string name)
{
    Field field = Make(std::move(name), FieldType::OID);
    field.nullable = false;
    field.editable = false;
    field.required = true;
    return field;
}

Field Field::MakeShape(geometry::GeometryType type, bool hasZ, bool hasM,
                       std::shared_ptr<const geometry::SpatialReference> sr, std::string name)
{
    Field field = Make(std::move(name), FieldType::Geometry);
    field.required = true;
    field.geometryDef = GeometryDef{type, hasZ, hasM, std::move(sr), 0.0};
    return field;
}

const Field& Fields::operator[](int index) const
{
    if (index < 0 || index >= Count())
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "Field index " + std::to_string(index) + " is out of range 0.." +
                                  std::to_string(Count() - 1) + ".");
    return m_fields[static_cast<std::size_t>(index)];
}

Field& Fields::operator[](int index)
{
    // Shares the range check of the const overload; casting const away is allowed because this
    // object is not const.
    return const_cast<Field&>(static_cast<const Fields&>(*this)[index]);
}

int Fields::FindField(std::string_view name) const noexcept
{
    for (int i = 0; i < Count(); ++i)
        if (SameName(m_fields[static_cast<std::size_t>(i)].name, name))
            return i;
    return -1;
}

// A field without an alias answers to its name here. Add does not compare aliases, so several
// fields may share one, and the first is returned.
int Fields::FindFieldByAliasName(std::string_view alias) const noexcept
{
    for (int i = 0; i < Count(); ++i)
        if (SameName(m_fields[static_cast<std::size_t>(i)].Alias(), alias))
            return i;
    return -1;
}

void Fields::Add(Field field)
{
    if (FindField(field.name) >= 0)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The field \"" + field.name + "\" is already in the collection.");
    m_fields.push_back(std::move(field));
}

void Fields::Delete(std::string_view name)
{
    const int index = FindField(name);
    if (index < 0)
        throw platform::Error(errors::kNotFound, kSource,
                              "The field \"" + std::string(name) + "\" is not in the collection.");
    // Fields after the deleted one move down by one, so indexes found earlier must be looked up
    // again.
    m_fields.erase(m_fields.begin() + index);
}

} // namespace platform::gdb
