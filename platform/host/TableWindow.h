#pragma once

#include <memory>

namespace platform::host
{

class Application;
class StandaloneTable;

/// The host's window that shows the rows of a standalone table of a map. The application keeps
/// its table windows; a window front end draws a visible one, headless it is this model alone.
class TableWindow
{
  public:
    explicit TableWindow(std::shared_ptr<StandaloneTable> table) : m_table(std::move(table)) {}

    /// The application's window that shows this table, or nothing.
    static std::shared_ptr<TableWindow> FindViaStandaloneTable(Application& application,
                                                               const StandaloneTable& table);
    /// A new window on the table, kept by the application; hidden until shown.
    static std::shared_ptr<TableWindow> Create(Application& application,
                                               std::shared_ptr<StandaloneTable> table);

    const std::shared_ptr<StandaloneTable>& Table() const noexcept { return m_table; }
    bool IsVisible() const noexcept { return m_visible; }
    void Show(bool visible) noexcept { m_visible = visible; }
    /// Whether the column headings show the fields' alias names rather than their names.
    bool ShowAliasNamesInColumnHeadings() const noexcept { return m_aliasHeadings; }
    void SetShowAliasNamesInColumnHeadings(bool alias) noexcept { m_aliasHeadings = alias; }

  private:
    std::shared_ptr<StandaloneTable> m_table;
    bool m_visible = false;
    bool m_aliasHeadings = true;
};

} // namespace platform::host
