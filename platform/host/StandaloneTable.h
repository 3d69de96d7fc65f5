#pragma once

#include "platform/com/Object.h"
#include "platform/host/DataSource.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::host
{

/// A table of a map that is not drawn: a name and where its rows live.
class StandaloneTable : public virtual com::Object
{
  public:
    StandaloneTable(std::string name, DataSource source)
        : m_name(std::move(name)), m_source(std::move(source))
    {
    }
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const DataSource& Source() const { return m_source; }
    bool Valid() const { return m_valid; }
    void SetValid(bool valid) { m_valid = valid; }
    /// The selected object ids (the table's selection in the map), ascending without repeats.
    const std::vector<std::int64_t>& Selection() const { return m_selection; }
    void SetSelection(std::vector<std::int64_t> objectIds)
    {
        std::sort(objectIds.begin(), objectIds.end());
        objectIds.erase(std::unique(objectIds.begin(), objectIds.end()), objectIds.end());
        m_selection = std::move(objectIds);
    }
    void ClearSelection() { m_selection.clear(); }

  private:
    std::string m_name;
    DataSource m_source;
    bool m_valid = true;
    std::vector<std::int64_t> m_selection;
};

} // namespace platform::host
