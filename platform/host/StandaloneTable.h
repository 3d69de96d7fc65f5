#pragma once

#include "platform/com/Object.h"
#include "platform/host/DataSource.h"

#include <string>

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

  private:
    std::string m_name;
    DataSource m_source;
    bool m_valid = true;
};

} // namespace platform::host
