/*
 * Answers what a browse dialog may show, choose and save into, purely from the catalogue kind of
 * the object and the Kind fixed at construction.
 */
#include "framework/HostStandardFilter.h"

namespace framework
{

using platform::ui::CatalogKind;
using platform::ui::CatalogObject;

std::string HostStandardFilter::Name() const
{
    return m_kind == Kind::FolderWorkspaces ? "Folder Workspaces" : "Database Workspaces";
}

std::string HostStandardFilter::Description() const { return Name(); }

bool HostStandardFilter::CanDisplayObject(const CatalogObject& object)
{
    // Folders are shown for both kinds because databases lie inside them; with DatabaseWorkspaces
    // a folder can be opened but CanChooseObject turns it down.
    if (object.kind == CatalogKind::Folder)
        return true;
    return m_kind == Kind::DatabaseWorkspaces && (object.kind == CatalogKind::PersonalGeodatabase ||
                                                  object.kind == CatalogKind::ConnectionFile);
}

bool HostStandardFilter::CanChooseObject(const CatalogObject& object, int&)
{
    if (m_kind == Kind::FolderWorkspaces)
        return object.kind == CatalogKind::Folder;
    return object.kind == CatalogKind::PersonalGeodatabase ||
           object.kind == CatalogKind::ConnectionFile;
}

// Saving needs a folder whichever kind the filter has. The new name is not examined and
// objectAlreadyExists keeps the caller's value.
bool HostStandardFilter::CanSaveObject(const CatalogObject& location, const std::string&, bool&)
{
    return location.kind == CatalogKind::Folder;
}

} // namespace framework
