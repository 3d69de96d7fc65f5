#pragma once

#include "platform/ui/IVgObjectFilter.h"

#include <memory>
#include <string>

namespace framework
{

/// The browse filter for shapefile and raster workspaces (folders): the host's folder filter
/// answers everything, under the framework's name.
class clsFilterShpWs final : public platform::ui::IVgObjectFilter
{
  public:
    clsFilterShpWs();

    std::string Name() const override { return "Shapefile/Raster Workspace Filter"; }
    std::string Description() const override { return "Shapefile/Raster Workspaces"; }
    bool CanDisplayObject(const platform::ui::CatalogObject& object) override;
    bool CanChooseObject(const platform::ui::CatalogObject& object,
                         int& doubleClickResult) override;
    bool CanSaveObject(const platform::ui::CatalogObject& location,
                       const std::string& newObjectName, bool& objectAlreadyExists) override;

  private:
    std::unique_ptr<platform::ui::IVgObjectFilter> m_wrapped;
};

} // namespace framework
