#include "tools/attributes/clsGlobalParameter.h"

#include "framework/common/QvError.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"

namespace tools::attributes
{

void clsGlobalParameter::OnCreate(const platform::com::ObjectPtr& hook)
{
    AttributeCommand::OnCreate(hook);
    if (const auto app = Application())
        m_editor = platform::host::FindEditor(*app);
    m_layersResolved = false;
}

void clsGlobalParameter::ReportClickError(const framework::common::QvError& error)
{
    shell::ShowMessage("CommandClick:" + error.Description());
}

void clsGlobalParameter::Run() {}

} // namespace tools::attributes
