#pragma once
// Test-only: the interface the test deliverable's component implements.

#include "platform/com/Object.h"

#include <string>

namespace platform::com::testplugin
{

class IGreeter : public virtual Object
{
  public:
    virtual std::string Greet() const = 0;
};

} // namespace platform::com::testplugin
