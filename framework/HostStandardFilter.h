#pragma once

#include "platform/ui/IVgObjectFilter.h"

#include <string>

namespace framework
{

/// Adapter for the host catalogue's two standard workspace filters that the framework's browse
/// filters wrap, until the platform offers them itself: one for folder workspaces (shapefile and
/// raster folders) and one for database workspaces (personal geodatabases and connection files).
class HostStandardFilter final : public platform::ui::IVgObjectFilter
{
  public:
    enum class Kind {
        FolderWorkspaces,   ///< shows and lets choose folders
        DatabaseWorkspaces, ///< shows folders and databases, lets choose databases
    };

    explicit HostStandardFilter(Kind kind) : m_kind(kind) {}

    std::string Name() const override;
    std::string Description() const override;
    bool CanDisplayObject(const platform::ui::CatalogObject& object) override;
    bool CanChooseObject(const platform::ui::CatalogObject& object,
                         int& doubleClickResult) override;
    bool CanSaveObject(const platform::ui::CatalogObject& location,
                       const std::string& newObjectName, bool& objectAlreadyExists) override;

  private:
    Kind m_kind;
};

} // namespace framework
