#pragma once

#include "platform/host/ICommand.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::host
{

class CommandBar;

enum class CommandBarKind { Toolbar = 0, Menu = 1, ShortcutMenu = 2 };

/// One item of a built toolbar or menu. An item whose ProgID is not registered (or whose object
/// could not be made) is kept and shown as missing, with the reason.
struct CommandItem {
    std::string progId;
    int subType = 0;
    bool beginGroup = false;
    std::shared_ptr<ICommand> command;   ///< a command or tool; empty for a sub-menu or missing
    std::shared_ptr<CommandBar> subMenu; ///< a sub-menu built from a menu definition
    bool missing = false;
    std::string missingReason;

    /// What the bar shows: the command's caption, the sub-menu's caption or "Missing: <ProgID>".
    std::string Caption() const;
};

/// A toolbar or menu the host built from a definition (or a shortcut menu built by code).
class CommandBar
{
  public:
    CommandBar(std::string name, std::string caption, CommandBarKind kind)
        : m_name(std::move(name)), m_caption(std::move(caption)), m_kind(kind)
    {
    }

    const std::string& Name() const { return m_name; }
    const std::string& Caption() const { return m_caption; }
    CommandBarKind Kind() const { return m_kind; }
    /// The ProgID of the definition it was built from ("" for a bar built by code).
    const std::string& DefinitionProgId() const { return m_definition; }
    void SetDefinitionProgId(std::string progId) { m_definition = std::move(progId); }

    const std::vector<CommandItem>& Items() const { return m_items; }
    void AddItem(CommandItem item) { m_items.push_back(std::move(item)); }
    /// The item of a ProgID (without regard to case), searched in sub-menus too, or nullptr.
    const CommandItem* Find(std::string_view progId) const;
    /// The bar's items as lines, sub-menus indented, separators as "----" (listings, tests).
    std::vector<std::string> Describe(int indent = 0) const;

  private:
    std::string m_name;
    std::string m_caption;
    CommandBarKind m_kind;
    std::string m_definition;
    std::vector<CommandItem> m_items;
};

} // namespace platform::host
