/*
 * Creates a table from texts of the form "name,type,width,decimals". Each text is split and its
 * numbers are read by PartNumber, which falls back to a default instead of failing; a wrong number
 * of parts or an exception yields a null table.
 */
#include "framework/QvUtilsGen.h"
#include "framework/common/modStringHandler.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"

namespace framework
{

namespace
{

namespace gdb = platform::gdb;

// A whole number of one part of a field text; the fallback when the part is not a number.
int PartNumber(const std::string& part, int fallback)
{
    const platform::com::Variant value(modUtils::Trim(part));
    if (!value.IsNumeric())
        return fallback;
    // A numeric text can still fail to convert, for instance when it is too large, and then counts
    // as no number.
    try {
        return value.ToLong();
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

QvUtilsGen::TablePtr QvUtilsGen::CreatepTable(const WorkspacePtr& pWorkSpace,
                                              std::string_view sTableName,
                                              const std::vector<std::string>& cFields) const
{
    if (!pWorkSpace)
        return nullptr;
    try {
        gdb::Fields fields;
        fields.Add(gdb::Field::MakeOid("OBJECTID"));
        for (const std::string& fieldText : cFields) {
            std::vector<std::string> parts;
            common::modStringHandler::SplitToArray(fieldText, ",", parts);
            if (parts.size() != 4)
                return nullptr; // an incomplete field text makes no table at all
            const int type = PartNumber(parts[1], 4);
            const int width = PartNumber(parts[2], 10);
            // "DEPTH,3,wide,4" keeps type 3 and 4 decimals but gets the default width 10.
            const int decimals = PartNumber(parts[3], 2);
            gdb::Field field = gdb::Field::Make(modUtils::Trim(parts[0]),
                                                static_cast<gdb::FieldType>(type), width);
            // Precision and scale are set for these two types only; for others the decimals are
            // read and ignored.
            if (type == 2 || type == 3) {
                field.precision = width;
                field.scale = decimals;
            }
            fields.Add(std::move(field));
        }
        std::string name(sTableName);
        // Keeps what follows the last dot: "owner.roads" becomes "roads".
        const auto dot = name.find_last_of('.');
        if (dot != std::string::npos)
            name.erase(0, dot + 1);
        return pWorkSpace->CreateTable(name, fields);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace framework
