#pragma once

#include "timeseries/frmKeyFields.h"
#include "timeseries/modShell.h"

#include <string>

namespace timeseries
{

/// "Transfer ID": the user picks the From, To and intersection layers and the two key fields;
/// every piece of the intersection gets its keys and area shares (one transaction: Esc or a
/// failure leaves the pieces as they were).
class TSIdTrans final : public TSCommand, public IDialogHolder
{
  public:
    std::string Caption() override { return "Transfer ID"; }
    std::string Name() override { return "TSIdTrans"; }
    std::string Tooltip() override { return "Populate IdFrom/IdTo Fields"; }

    void CallBack(bool& bOk, std::shared_ptr<framework::common::dCollection>& dMsgs) override;

  private:
    void Run(framework::QvProgWorkMgr& progMgr) override;

    std::string m_fromKeyField;
    std::string m_toKeyField;
    bool m_ok = false;
};

} // namespace timeseries
