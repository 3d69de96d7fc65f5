#include "tools/attributes/clsAssignNerinID.h"

#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/ui/MsgBox.h"

namespace tools::attributes
{

bool clsAssignNerinID::BeforeGate()
{
    if (Application() && platform::host::FindEditor(*Application()))
        return true;
    platform::ui::MsgBox("Could not find Editor", platform::ui::kOkOnly, "Extension Not Found");
    return false;
}

void clsAssignNerinID::Run()
{
    if (!DocumentSaved("Assign NerinID"))
        return;
}

} // namespace tools::attributes
