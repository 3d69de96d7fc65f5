#include "utilities/frmMapViews.h"

#include "framework/ProgWorkMgr.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "platform/host/MapDocument.h"
#include "platform/host/PageLayout.h"
#include "utilities/modToolgrove.h"

namespace utilities
{

frmMapViews::frmMapViews() : platform::ui::Form("frmMapViews")
{
    SetCaption("List of maps (dataframes)");
    SetSize(5000, 3500);
    SetTopMost(true);
    cmdClose.SetCaption("Close");
    cmdHelp.SetCaption("Help");
    Resize = [this] { Form_Resize(); };
    cmdClose.Click = [this] { Unload(); };
    cmdHelp.Click = [this] { modToolgrove::ShowConfigHelp(m_framework.get(), m_helpTopic, 0); };
    OnUnload = [this](int&) {
        m_framework.reset();
        m_document.reset();
    };
}

void frmMapViews::ResetListView()
{
    ListView1.ClearAll();
    ListView1.AddColumn("MapName", ListView1.Width() / 2);
    ListView1.AddColumn("TagName", ListView1.Width() / 2);
}

void frmMapViews::init(std::shared_ptr<platform::host::MapDocument> document,
                       std::shared_ptr<framework::QvProgWorkMgr> framework,
                       const framework::common::dCollection& dParams)
{
    Load();
    m_document = std::move(document);
    ResetListView();
    m_framework = std::move(framework);
    const auto text = [&](int resource) {
        return dParams.GetValueString(m_framework->GetResString(resource));
    };
    const std::string title = text(framework::common::E_Title);
    SetCaption(title.empty() ? "Map List" : title);
    m_helpTopic = text(framework::common::E_HelpTopic);
    for (int index = 0; index < m_document->MapCount(); ++index) {
        const auto map = m_document->GetMap(index);
        auto& row = ListView1.AddListItem(map->Name());
        row.subItems.push_back(m_document->Layout().ElementName(*map));
    }
}

void frmMapViews::Form_Resize()
{
    try {
        if (WindowState() != platform::ui::kNormal)
            return;
        if (Width() < 500 || Height() < 1600) {
            SetSize(500, 1600);
            return; // the size set above lays the window out again
        }
        ListView1.SetWidth(Width() - 200);
        ListView1.SetHeight(Height() - 950);
        const int top = ListView1.Top() + ListView1.Height() + 100;
        cmdClose.SetTop(top);
        cmdHelp.SetTop(top);
        cmdClose.SetLeft((Width() - cmdClose.Width() - cmdHelp.Width() - 50) / 2);
        cmdHelp.SetLeft(cmdClose.Left() + cmdClose.Width() + 50);
        if (ListView1.ColumnHeaders().size() >= 2) {
            ListView1.SetColumnWidth(0, ListView1.Width() / 3);
            ListView1.SetColumnWidth(1, ListView1.Width() * 2 / 3);
        }
    } catch (const std::exception&) {
        // a layout that cannot be made leaves the window as it is
    }
}

} // namespace utilities
