/*
 * Finds and adds table windows in the application's own list, which shares their ownership with
 * the callers.
 */
#include "platform/host/TableWindow.h"

#include "platform/host/Application.h"
#include "platform/host/StandaloneTable.h"

namespace platform::host
{

std::shared_ptr<TableWindow> TableWindow::FindViaStandaloneTable(Application& application,
                                                                 const StandaloneTable& table)
{
    // Tables are matched by address, not by name; the first window in the list wins.
    for (const auto& window : application.TableWindows())
        if (window->Table().get() == &table)
            return window;
    return nullptr;
}

std::shared_ptr<TableWindow> TableWindow::Create(Application& application,
                                                 std::shared_ptr<StandaloneTable> table)
{
    // A second window is added even if one already shows the table.
    auto window = std::make_shared<TableWindow>(std::move(table));
    application.TableWindows().push_back(window);
    return window;
}

} // namespace platform::host
