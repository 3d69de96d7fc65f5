#pragma once

#include "platform/host/Symbol.h"

#include <memory>

namespace platform::host
{

class Application;

/// The host's overview window: the focus map in small, with the area the map shows drawn over it
/// in the area-of-interest symbol. A window front end draws it; headless it is this model alone.
class OverviewWindow
{
  public:
    OverviewWindow();

    const std::shared_ptr<Symbol>& AreaOfInterestSymbol() const { return m_areaOfInterest; }
    void SetAreaOfInterestSymbol(std::shared_ptr<Symbol> symbol);

  private:
    std::shared_ptr<Symbol> m_areaOfInterest;
};

/// Whether the application has an overview window open.
bool HasOverviewWindow(const Application& application);
/// The application's overview window, or nothing.
std::shared_ptr<OverviewWindow> OverviewWindowOf(const Application& application);

} // namespace platform::host
