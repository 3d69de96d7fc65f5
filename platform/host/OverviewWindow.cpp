/*
 * Holds the symbol for the area of interest, which the setter lets be replaced only by another
 * fill symbol, and reads an application's overview window.
 */
#include "platform/host/OverviewWindow.h"

#include "platform/com/Error.h"
#include "platform/host/Application.h"

namespace platform::host
{

OverviewWindow::OverviewWindow()
    : m_areaOfInterest(Symbol::SimpleFill(Color{}, 1, Symbol::SimpleLine(Color{}, 1)))
{
}

void OverviewWindow::SetAreaOfInterestSymbol(std::shared_ptr<Symbol> symbol)
{
    // Tested before the assignment, so a refused null, marker, line or text symbol leaves the old
    // one.
    if (!symbol || symbol->kind != SymbolKind::Fill)
        throw Error(errors::kInvalidArgument, "platform::host::OverviewWindow",
                    "The area of interest is drawn with a fill symbol.");
    m_areaOfInterest = std::move(symbol);
}

bool HasOverviewWindow(const Application& application) { return application.Overview() != nullptr; }

std::shared_ptr<OverviewWindow> OverviewWindowOf(const Application& application)
{
    return application.Overview();
}

} // namespace platform::host
