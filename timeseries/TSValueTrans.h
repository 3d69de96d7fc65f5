#pragma once

#include "timeseries/modShell.h"

#include <memory>
#include <string>

namespace timeseries
{

class TSProcessor;

/// "Transfer Value": the user picks the To layer, the intersection class, the source and the
/// target series table and one series type; every To area gets one row per step of the type,
/// the intensive weighting of its pieces' From values (one transaction: Esc or a failure leaves
/// the target as it was).
class TSValueTrans final : public TSCommand
{
  public:
    std::string Caption() override { return "Transfer Value"; }
    std::string Name() override { return "TSValuesTransfer"; }
    std::string Tooltip() override { return "Populate IdFrom/IdTo Fields"; }

  private:
    void Run(framework::QvProgWorkMgr& progMgr) override;
    void DoValueTransfer(framework::QvProgWorkMgr& progMgr);

    std::shared_ptr<TSProcessor> m_processor;
    bool m_lastSet = false;
};

} // namespace timeseries
