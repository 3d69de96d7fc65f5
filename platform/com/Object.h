#pragma once

#include <memory>

namespace platform::com
{

/// The common base of every object the system passes around by reference. An interface is an
/// abstract class deriving (virtually) from it; "query interface" is std::dynamic_pointer_cast and
/// "Nothing" is an empty pointer.
class Object
{
  public:
    virtual ~Object() = default;

  protected:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
};

/// A shared reference to an object; empty means Nothing.
using ObjectPtr = std::shared_ptr<Object>;

} // namespace platform::com
