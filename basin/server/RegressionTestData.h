// The databases of the parameter requests for tests: the regression database of the library's
// fixture and the schema database whose GISParameters maps its parameters to definitions.
#pragma once

#include "platform/db/Connection.h"
#include "platform/outside/QrfTestDatabase.h"

#include <string>
#include <utility>
#include <vector>

namespace basin::server::testing_support
{

/// GISParameters rows (ID, GISParameter) of the fixture's parameters DA, PREC and SL.
inline const std::vector<std::pair<int, std::string>> kGisParameters = {
    {1, "DrainageArea"}, {2, "Precip"}, {3, "Slope"}};

inline void
WriteSchemaDatabase(const std::string& path,
                    const std::vector<std::pair<int, std::string>>& rows = kGisParameters)
{
    auto db = platform::db::Connection::Open(path, true);
    db->Execute("CREATE TABLE GISParameters (ID INTEGER, GISParameter TEXT)");
    for (const auto& [id, tag] : rows)
        db->Insert("GISParameters", {"ID", "GISParameter"},
                   {platform::com::Variant(std::int32_t(id)), platform::com::Variant(tag)});
}

} // namespace basin::server::testing_support
