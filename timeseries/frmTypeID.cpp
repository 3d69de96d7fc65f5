#include "timeseries/frmTypeID.h"

#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "timeseries/TSProcessor.h"

namespace timeseries
{

frmTypeID::frmTypeID() : platform::ui::Form("frmTypeID")
{
    SetCaption("Time Series Transform - TypeID");
    SetSize(4950, 720);
    Label1.SetCaption("Select TS Type:");
    cboTSTypeID.SetStyle(platform::ui::ComboBox::kDropDownList);
    cmdTSTypeID.SetCaption("OK");
    cmdCancel.SetCaption("Cancel");
    cmdTSTypeID.Click = [this] {
        if (m_typeIds)
            m_typeIds->Add(platform::com::Variant(cboTSTypeID.Text()), "");
        if (TypeIDSet)
            TypeIDSet(true);
        Unload();
    };
    cmdCancel.Click = [this] {
        if (TypeIDSet)
            TypeIDSet(false);
        Unload();
    };
}

void frmTypeID::Init(std::shared_ptr<TSProcessor> pTSProc,
                     std::shared_ptr<framework::common::dCollection> cTypeIdsIn)
{
    Load();
    m_processor = std::move(pTSProc);
    m_typeIds = std::move(cTypeIdsIn);
    bool loading = true;
    if (m_processor)
        m_processor->LoadUniqueTSTypeIDToCbo(cboTSTypeID, loading);
}

} // namespace timeseries
