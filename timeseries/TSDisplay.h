#pragma once

#include "timeseries/modShell.h"

#include <memory>
#include <string>

namespace timeseries
{

class TSProcessor;

/// "Display Time Series": the user picks the display layer and the series table; the dialog
/// shows a series type's steps on the layer and plays them.
class TSDisplay final : public TSCommand
{
  public:
    std::string Caption() override { return "Display Time Series"; }
    std::string Name() override { return "TSDisplay"; }
    std::string Tooltip() override { return "Display Time Series"; }
    std::int32_t HelpContextID() override { return 76; }

    /// The engine of the last run.
    const std::shared_ptr<TSProcessor>& Engine() const { return m_engine; }

  private:
    bool KeepsStatusBar() const override { return false; }
    void Run(framework::QvProgWorkMgr& progMgr) override;

    std::shared_ptr<TSProcessor> m_engine;
};

} // namespace timeseries
