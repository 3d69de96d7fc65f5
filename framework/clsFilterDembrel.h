#pragma once

#include "platform/ui/IVgObjectFilter.h"

#include <memory>
#include <string>

namespace framework
{

/// The browse filter for connection files of the multi-user database server (".dembrel"): only
/// such a file is offered to the wrapped host filter for choosing.
class clsFilterDembrel final : public platform::ui::IVgObjectFilter
{
  public:
    clsFilterDembrel();
    explicit clsFilterDembrel(std::unique_ptr<platform::ui::IVgObjectFilter> wrapped);

    std::string Name() const override { return "clsFilterDembrel"; }
    std::string Description() const override { return "DembrelDatabase"; }
    bool CanDisplayObject(const platform::ui::CatalogObject& object) override;
    /// For a ".dembrel" file (any case) the wrapped filter's answer; false otherwise.
    bool CanChooseObject(const platform::ui::CatalogObject& object,
                         int& doubleClickResult) override;
    bool CanSaveObject(const platform::ui::CatalogObject& location,
                       const std::string& newObjectName, bool& objectAlreadyExists) override;

  private:
    std::unique_ptr<platform::ui::IVgObjectFilter> m_wrapped;
};

} // namespace framework
