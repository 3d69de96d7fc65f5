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
    int ColumnWidth(std::size_t column) const { return m_columnWidths.at(column); }
    void SetColumnWidth(std::size_t column, int width) { m_columnWidths.at(column) = width; }
    /// The left of a column in twips from the list's left.
    int ColumnLeft(std::size_t column) const
    {
        int left = 0;
        for (std::size_t i = 0; i < column && i < m_columnWidths.size(); ++i)
            left += m_columnWidths[i];
        return left;
    }
    /// Rows are one line high under one line of headers, until the driver measures them.
    static constexpr int kRowHeight = 255;
    /// The top of a row in twips from the list's top, and the height of every row, as the
    /// driver showing the list last measured them.
    int RowTop(int row) const { return m_headerHeight + m_rowHeight * row; }
    int RowHeight() const { return m_rowHeight; }
    void SetRowMetrics(int headerHeight, int rowHeight)
    {
        m_headerHeight = headerHeight;
        m_rowHeight = rowHeight;
    }
    /// The first selected row (-1 for none).
    int SelectedRow() const
    {
        for (std::size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].selected)
                return static_cast<int>(i);
        return -1;
    }
    /// The row under the pointer as the driver last reported it (-1 for none).
    int HitTest() const { return m_pointerRow; }
    void SetPointerRow(int row) { m_pointerRow = row; }
    /// Sorting by a column's texts, ascending (0) or descending (1), while Sorted is on.
    bool Sorted() const { return m_sorted; }
    int SortKey() const { return m_sortKey; }
    int SortOrder() const { return m_sortOrder; }
    void SetSortKey(int column) { m_sortKey = column; }
    void SetSortOrder(int order) { m_sortOrder = order; }
    /// Switching sorting on sorts the rows at once.
    void SetSorted(bool sorted);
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
    /// Raised with the column's position when the user clicks its header.
    std::function<void(int column)> ColumnClick;

  private:
    std::vector<std::string> m_columns;
    std::vector<int> m_columnWidths;
    std::deque<ListItem> m_items;
    int m_pointerRow = -1;
    int m_headerHeight = kRowHeight;
    int m_rowHeight = kRowHeight;
    bool m_sorted = false;
    int m_sortKey = 0;
    int m_sortOrder = 0;
};

} // namespace platform::ui
