// The command "Select GeoDataset".
#include "exchange/Commands.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/frmShuttlewayR.h"
#include "platform/host/Application.h"
#include "platform/ui/Form.h"

namespace exchange
{

const CommandTexts ShuttlewayR::kTexts = {"Select GeoDataset",
                                          "Shuttleway Control",
                                          "Shuttleway",
                                          "Select Shuttleway Configuration",
                                          0,
                                          "Shuttleway",
                                          "",
                                          "ShuttlewayR",
                                          true,
                                          true,
                                          false};

ShuttlewayR::ShuttlewayR() : ExchangeCommand(kTexts) {}

void ShuttlewayR::Worker()
{
    m_step = 1;
    auto form = Shuttleway9Context::Instance().forms.Default<frmShuttlewayR>();
    m_step = 2;
    if (!form->init("Shuttleway"))
        return;
    m_step = 5;
    try {
        form->Show(platform::ui::kModeless, m_app ? m_app->hWnd() : 0);
    } catch (const std::exception&) {
        form->Show(platform::ui::kModal, m_app ? m_app->hWnd() : 0);
    }
    m_step = 10;
}

} // namespace exchange
