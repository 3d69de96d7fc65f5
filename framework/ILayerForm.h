#pragma once

#include "platform/com/Object.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"

namespace framework::common
{
class dCollection;
}

namespace framework
{

class QvProgWorkMgr;
class clsInputProcessor;

/// A layer form: the framework's "Select Layers" dialog, or a tool's own form standing in for
/// it. Row numbering is fixed: CboInputs(i) shows input i of the processor's cInputLayers and
/// txtOutputs(j) output j of its cOutputLayers. A tool form implements this next to its
/// platform::ui::Form base, is handed to the layer request as an object ("UserForm"), and calls
/// cboInputsMgr on list clicks (unless bLoading) and, on OK, sets bOK from InputProcessor == 0.
class ILayerForm : public virtual platform::com::Object
{
  public:
    /// The lists of candidate layers, one element per input (nothing when the form has none).
    virtual platform::ui::ControlArray<platform::ui::ComboBox>* CboInputs() = 0;
    /// The output name boxes, one element per output (nothing when the form has none).
    virtual platform::ui::ControlArray<platform::ui::TextBox>* txtOutputs() = 0;
    /// The row labels the processor captions; only the framework's own dialog has them.
    virtual platform::ui::ControlArray<platform::ui::Label>* lblDesc() { return nullptr; }
    /// Called once before the standard controls are filled; the form keeps the processor, which
    /// lives until the modal Show of this request has returned and must not be used after it.
    virtual void init(common::dCollection& dParams, QvProgWorkMgr& manager,
                      clsInputProcessor& processor) = 0;
    /// Called after the standard controls are filled; a failure is ignored.
    virtual void BeforeDisplay() {}
    /// The window itself: its BackColor, Icon and modal Show.
    virtual platform::ui::Form& Window() = 0;
    /// True when the user accepted (read after the modal Show returns).
    virtual bool bOK() const = 0;
};

} // namespace framework
