#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace platform::testkit
{

/// An environment variable of the test's process set to `value` (removed when there is none)
/// while the object lives, then put back as it was.
class EnvironmentVariable
{
  public:
    EnvironmentVariable(std::string name, const char* value) : m_name(std::move(name))
    {
        if (const char* old = std::getenv(m_name.c_str()))
            m_old = old;
        if (value)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ~EnvironmentVariable()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace platform::testkit
