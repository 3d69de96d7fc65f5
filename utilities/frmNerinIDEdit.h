#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::gdb
{
class Row;
}

namespace utilities
{

/// Edits one row of an identifier table (NERINIDTABLE or LAYERKEYTABLE): its two fields,
/// checked, written and stored. EditComplted tells the tables window how it ended: true after
/// the row was stored, false on Cancel of an added row, false again whenever the window unloads.
class frmNerinIDEdit final : public platform::ui::Form
{
  public:
    frmNerinIDEdit();

    void init(std::shared_ptr<platform::gdb::Row> row, const std::string& tableName,
              const std::string& oidFieldName, bool bAdd);

    std::function<void(bool bOK)> EditComplted;

    platform::ui::Label Label1{*this, "Label1", {120, 180, 1500, 255}};
    platform::ui::TextBox Text1{*this, "Text1", {1680, 120, 2700, 315}};
    platform::ui::Label Label2{*this, "Label2", {120, 600, 1500, 255}};
    platform::ui::TextBox Text2{*this, "Text2", {1680, 540, 2700, 315}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {1200, 1080, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2400, 1080, 1095, 375}};

  private:
    void cmdOK_Click();
    /// Cancel, and the close box: a row made for Add is deleted again.
    void CancelEdit();
    void Raise(bool bOK);

    std::shared_ptr<platform::gdb::Row> m_row;
    std::string m_tableName;
    std::string m_oidFieldName;
    bool m_bAdd = false;
};

} // namespace utilities
