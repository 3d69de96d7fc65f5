#pragma once

#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"

#include <functional>
#include <memory>

namespace framework::common
{
class dCollection;
}

namespace timeseries
{

class TSProcessor;

/// "Time Series Transform - TypeID": the series type of the value transfer, one of those the
/// processor's series table holds.
class frmTypeID final : public platform::ui::Form
{
  public:
    frmTypeID();

    /// Keeps the processor and the caller's collection and lists the types.
    void Init(std::shared_ptr<TSProcessor> pTSProc,
              std::shared_ptr<framework::common::dCollection> cTypeIdsIn);

    /// Raised with True after OK (the type added to the caller's collection), False after
    /// Cancel.
    std::function<void(bool bSet)> TypeIDSet;

    platform::ui::Label Label1{*this, "Label1", {120, 180, 1320, 255}};
    platform::ui::ComboBox cboTSTypeID{*this, "cboTSTypeID", {1440, 135, 1575, 315}};
    platform::ui::CommandButton cmdTSTypeID{*this, "cmdTSTypeID", {3120, 105, 795, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {3990, 105, 795, 375}};

  private:
    std::shared_ptr<TSProcessor> m_processor;
    std::shared_ptr<framework::common::dCollection> m_typeIds;
};

} // namespace timeseries
