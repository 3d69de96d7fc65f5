#pragma once

#include "platform/com/Variant.h"

namespace platform::host
{

/// An ordered stream of values kept in the map document for one component.
class IVariantStream
{
  public:
    virtual ~IVariantStream() = default;
    /// The next value; throws platform::Error when the stream holds no more.
    virtual com::Variant Read() = 0;
    virtual void Write(const com::Variant& value) = 0;
};

} // namespace platform::host
