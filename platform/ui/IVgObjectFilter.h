#pragma once

#include "platform/ui/CatalogObject.h"

#include <string>

namespace platform::ui
{

/// The double-click result a filter may set in CanChooseObject: choose the object and close.
inline constexpr int kDoubleClickChooseOk = 1;

/// A filter of the catalogue browse dialog: which objects it shows, which it lets the user
/// choose and where it lets the user save.
class IVgObjectFilter
{
  public:
    virtual ~IVgObjectFilter() = default;
    virtual std::string Name() const = 0;
    /// The text the dialog's filter list shows.
    virtual std::string Description() const = 0;
    virtual bool CanDisplayObject(const CatalogObject& object) = 0;
    /// May set doubleClickResult (kDoubleClickChooseOk: choose and close).
    virtual bool CanChooseObject(const CatalogObject& object, int& doubleClickResult) = 0;
    virtual bool CanSaveObject(const CatalogObject& location, const std::string& newObjectName,
                               bool& objectAlreadyExists) = 0;
};

} // namespace platform::ui
