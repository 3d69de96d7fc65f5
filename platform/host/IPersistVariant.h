#pragma once

#include "platform/com/Object.h"
#include "platform/host/IVariantStream.h"

#include <string>

namespace platform::host
{

/// A component (an extension) that keeps data in the map document: Save writes an ordered list of
/// values when the document is saved, Load reads them back, in the same order, when it opens.
class IPersistVariant : public virtual com::Object
{
  public:
    /// The persistence id the stream is kept under (the component's ProgID).
    virtual std::string ID() = 0;
    virtual void Load(IVariantStream& stream) = 0;
    virtual void Save(IVariantStream& stream) = 0;
    /// Writes the values Save writes, telling the user nothing: the host reads them before and
    /// after a command to learn whether the command changed the component's data (Save itself
    /// may show what it saves).
    virtual void SaveState(IVariantStream& stream) { Save(stream); }
};

} // namespace platform::host
