#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListView.h"

#include <memory>
#include <string>

namespace platform::host
{
class MapDocument;
}
namespace framework
{
class QvProgWorkMgr;
namespace common
{
class dCollection;
}
} // namespace framework

namespace utilities
{

/// "List of maps (dataframes)": each map of the document with the name of its frame element on
/// the page layout, under which the configuration files the map's view.
class frmMapViews final : public platform::ui::Form
{
  public:
    frmMapViews();

    void init(std::shared_ptr<platform::host::MapDocument> document,
              std::shared_ptr<framework::QvProgWorkMgr> framework,
              const framework::common::dCollection& dParams);
    void ResetListView();

    platform::ui::ListView ListView1{*this, "ListView1", {100, 100, 4600, 2400}};
    platform::ui::CommandButton cmdClose{*this, "cmdClose", {1300, 2600, 1000, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {2350, 2600, 1000, 375}};

  private:
    void Form_Resize();

    std::shared_ptr<platform::host::MapDocument> m_document;
    std::shared_ptr<framework::QvProgWorkMgr> m_framework;
    std::string m_helpTopic;
};

} // namespace utilities
