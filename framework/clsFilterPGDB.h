#pragma once

#include "platform/ui/IVgObjectFilter.h"

#include <memory>
#include <string>
#include <string_view>

namespace framework
{

/// The browse filter for personal geodatabases: an object is chosen by its extension (".mdb",
/// as stored configurations name them, or ".gpkg", the file behind one on this platform).
class clsFilterPGDB final : public platform::ui::IVgObjectFilter
{
  public:
    clsFilterPGDB();
    /// Wraps the given host filter (the database filter when none).
    explicit clsFilterPGDB(std::unique_ptr<platform::ui::IVgObjectFilter> wrapped);

    std::string Name() const override { return "Personal Geodatabase Filter"; }
    std::string Description() const override { return "Personal Geodatabases (*.mdb)"; }
    /// The wrapped filter's answer; an error of it shows "IVgObjectFilter_CanDisplayObject - "
    /// and its description, and answers false.
    bool CanDisplayObject(const platform::ui::CatalogObject& object) override;
    /// True for a personal geodatabase (setting doubleClickResult to 1), false otherwise.
    bool CanChooseObject(const platform::ui::CatalogObject& object,
                         int& doubleClickResult) override;
    /// Always true.
    bool CanSaveObject(const platform::ui::CatalogObject& location,
                       const std::string& newObjectName, bool& objectAlreadyExists) override;

    /// The text from the last "." of name on, cut to length characters; "" without a ".".
    static std::string ExtensionOf(std::string_view name, std::size_t length);

  private:
    std::unique_ptr<platform::ui::IVgObjectFilter> m_wrapped;
};

} // namespace framework
