#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host
{

/// The categories the host looks in when it starts: extensions to create, toolbars and menus to
/// build, commands to list. A deliverable's registration entry point files its ProgIDs here next
/// to registering them in the component registry. One per process, beside the registry.
class ComponentCategories
{
  public:
    static constexpr std::string_view kExtensions = "Extensions";
    static constexpr std::string_view kCommands = "Commands";
    static constexpr std::string_view kToolbars = "Toolbars";
    static constexpr std::string_view kMenus = "Menus";

    static ComponentCategories& Instance();

    /// Files a ProgID under a category (once; later repeats are ignored).
    void Add(std::string_view category, std::string_view progId);
    /// The ProgIDs of a category, in the order they were filed.
    std::vector<std::string> Members(std::string_view category) const;
    void Clear();

  private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<std::string>, std::less<>> m_members;
};

} // namespace platform::host
