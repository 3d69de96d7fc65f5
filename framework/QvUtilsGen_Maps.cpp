/*
 * Finds a map of a document by its layout element name or by its own name, ignoring case.
 */
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"

namespace framework
{

std::shared_ptr<platform::host::Map>
QvUtilsGen::GetMapByElementName(platform::host::MapDocument& pQmDoc,
                                std::string_view MapElementName, bool bCreate) const
{
    // Spaces count here, whereas GetMapByName trims both sides before it compares.
    const std::string wanted = modUtils::UCase(MapElementName);
    for (const auto& map : pQmDoc.Maps()) {
        if (!map)
            continue;
        try {
            if (modUtils::UCase(pQmDoc.Layout().ElementName(*map)) == wanted)
                return map;
        } catch (const std::exception&) {
            // a map whose frame cannot be read is passed over
        }
    }
    if (!bCreate)
        return nullptr;
    // Reached when no readable element name matched; the new map takes the text as given, not the
    // upper-cased copy, for both arguments.
    return pQmDoc.AddMap(std::string(MapElementName), std::string(MapElementName));
}

std::shared_ptr<platform::host::Map>
QvUtilsGen::GetMapByName(const platform::host::MapDocument& pQmDoc, std::string_view sName) const
{
    // An empty or blank name matches a map whose own name is blank.
    const std::string wanted = modUtils::UCase(modUtils::Trim(sName));
    for (const auto& map : pQmDoc.Maps())
        if (map && modUtils::UCase(modUtils::Trim(map->Name())) == wanted)
            return map;
    return nullptr;
}

} // namespace framework
