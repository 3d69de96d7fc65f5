#pragma once

#include "platform/com/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::gdb
{
class Workspace;
}
namespace framework::common
{
class dCollection;
}

namespace framework
{

class QvLayer;
class QvLayers;
class QvProgWorkMgr;

/// The steps of a layer request that involve the user: the "Select Layers" dialog (or the
/// tool's own layer form) with the input processor behind it, and the output managers that
/// create a missing output. The framework manager resolves everything it can without them and
/// calls this interface only when the user must confirm or complete the choice. Without one
/// plugged in, such a request fails with a clear error instead of guessing.
class ILayerRequestDialog
{
  public:
    virtual ~ILayerRequestDialog() = default;

    /// Shows the form for the resolved definitions (userForm: the tool's own form, or nothing
    /// for the framework's dialog) and, on acceptance, writes the user's choices into the
    /// definitions and the configuration. Returns true when the user accepted; otherwise
    /// errorText receives the processor's error text ("" when the user cancelled).
    virtual bool ShowLayerForm(QvProgWorkMgr& manager, QvLayers& resolved,
                               common::dCollection& dParams,
                               const platform::com::ObjectPtr& userForm,
                               std::string& errorText) = 0;

    /// Creates the missing dataset of an output whose rule allows it without asking (5 and 6)
    /// in the workspace (which it may replace); 0 when the output is ready, any other value
    /// when it is not. Messages go to sMsg.
    virtual std::int16_t
    CreateMissingOutput(QvProgWorkMgr& manager, QvLayer& output,
                        std::shared_ptr<platform::gdb::Workspace>& workspace,
                        const std::shared_ptr<platform::gdb::Workspace>& schema,
                        std::string& sMsg) = 0;
};

} // namespace framework
