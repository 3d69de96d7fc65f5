#pragma once

#include "platform/ui/Control.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui
{

/// One row of a list view.
struct ListItem {
    std::string key;
    std::string text;
    std::vector<std::string> subItems;
    bool checked = false;
    bool selected = false;
    std::string tag;
};

/// A list view in report style: column headers and rows with sub-items and check marks.
class ListView : public Control
{
  public:
    ListView(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::ListView, std::move(name), rect, index)
    {
    }

    void AddColumn(std::string header, int width = 1440)
    {
        m_columns.push_back(std::move(header));
        m_columnWidths.push_back(width);
    }
    const std::vector<std::string>& ColumnHeaders() const { return m_columns; }
    ListItem& AddListItem(std::string text, std::string key = {})
    {
        m_items.push_back(ListItem{std::move(key), std::move(text), {}, false, false, {}});
        return m_items.back();
    }
    std::deque<ListItem>& ListItems() { return m_items; }
    const std::deque<ListItem>& ListItems() const { return m_items; }
    void ClearItems() { m_items.clear(); }
    /// Clears the columns and the rows too, as a fresh load shows none.
    void ClearAll()
    {
        m_items.clear();
        m_columns.clear();
        m_columnWidths.clear();
    }

    /// Raised with the row's position when the user clicks a row.
    std::function<void(int item)> ItemClick;
    std::function<void(int item)> ItemCheck;

  private:
    std::vector<std::string> m_columns;
    std::vector<int> m_columnWidths;
    std::deque<ListItem> m_items;
};

} // namespace platform::ui
