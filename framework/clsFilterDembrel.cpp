/*
 * Narrows a wrapped host filter to one file extension. Display and save questions go straight to
 * the wrapped filter; choosing checks the extension first and asks the wrapped filter only on a
 * match.
 */
#include "framework/clsFilterDembrel.h"

#include "framework/HostStandardFilter.h"
#include "framework/clsFilterPGDB.h"
#include "framework/modUtils.h"

namespace framework
{

clsFilterDembrel::clsFilterDembrel()
    : clsFilterDembrel(
          std::make_unique<HostStandardFilter>(HostStandardFilter::Kind::DatabaseWorkspaces))
{
}

clsFilterDembrel::clsFilterDembrel(std::unique_ptr<platform::ui::IVgObjectFilter> wrapped)
    : m_wrapped(std::move(wrapped))
{
}

bool clsFilterDembrel::CanDisplayObject(const platform::ui::CatalogObject& object)
{
    return m_wrapped->CanDisplayObject(object);
}

bool clsFilterDembrel::CanChooseObject(const platform::ui::CatalogObject& object,
                                       int& doubleClickResult)
{
    // The length 8 counts the dot, so "db.Dembrel" yields ".Dembrel" and matches once upper-cased.
    // On a mismatch doubleClickResult stays as the caller set it.
    if (modUtils::UCase(clsFilterPGDB::ExtensionOf(object.name, 8)) != ".DEMBREL")
        return false;
    return m_wrapped->CanChooseObject(object, doubleClickResult);
}

bool clsFilterDembrel::CanSaveObject(const platform::ui::CatalogObject& location,
                                     const std::string& newObjectName, bool& objectAlreadyExists)
{
    return m_wrapped->CanSaveObject(location, newObjectName, objectAlreadyExists);
}

} // namespace framework
