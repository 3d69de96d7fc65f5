#pragma once

#include "platform/ui/CatalogObject.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::ui
{

/// Describes catalogue objects to the browse dialog. The geodatabase layer registers one with
/// the active driver (UiDriver::SetCatalogProvider); the platform's default knows files only.
class ICatalogProvider
{
  public:
    virtual ~ICatalogProvider() = default;
    /// The object at a full name, or nothing when there is none.
    virtual std::optional<CatalogObject> Describe(const std::string& fullName) const = 0;
    /// The objects inside a container, in display order.
    virtual std::vector<CatalogObject> Children(const CatalogObject& container) const = 0;
};

} // namespace platform::ui
