/*
 * Hands each display, choose and save question unchanged to one HostStandardFilter of the
 * FolderWorkspaces kind and returns its answer as it is.
 */
#include "framework/clsFilterShpWs.h"

#include "framework/HostStandardFilter.h"

namespace framework
{

// The wrapped filter is made here and not replaced later, so the three calls use it without a null
// test.
clsFilterShpWs::clsFilterShpWs()
    : m_wrapped(std::make_unique<HostStandardFilter>(HostStandardFilter::Kind::FolderWorkspaces))
{
}

bool clsFilterShpWs::CanDisplayObject(const platform::ui::CatalogObject& object)
{
    return m_wrapped->CanDisplayObject(object);
}

bool clsFilterShpWs::CanChooseObject(const platform::ui::CatalogObject& object,
                                     int& doubleClickResult)
{
    return m_wrapped->CanChooseObject(object, doubleClickResult);
}

bool clsFilterShpWs::CanSaveObject(const platform::ui::CatalogObject& location,
                                   const std::string& newObjectName, bool& objectAlreadyExists)
{
    return m_wrapped->CanSaveObject(location, newObjectName, objectAlreadyExists);
}

} // namespace framework
