/*
 * Opens the contact dialog over the host's window. OnCreate has to run before a click can do
 * anything: it fills m_app and, if no command has done so yet, binds the library through the
 * shared Stagerun9Context.
 */
#include "batch/shell/clsContact.h"

#include "batch/engine/Stagerun9Context.h"
#include "batch/engine/modConst.h"
#include "batch/shell/frmContact.h"
#include "platform/host/Application.h"
#include "platform/ui/Form.h"

namespace batch::shell
{

namespace modConst = engine::modConst;
using engine::Stagerun9Context;

std::string clsContact::Category() { return std::string(modConst::kCategory); }

void clsContact::OnCreate(const platform::com::ObjectPtr& hook)
{
    // A hook of another type leaves m_app null, and OnClick then returns at once.
    m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    auto& context = Stagerun9Context::Instance();
    if (!context.bFrameworkBound)
        context.bFrameworkBound = modConst::BindFramework(m_app, modConst::kConfigFileName);
}

void clsContact::OnClick()
{
    // The null test comes first because the layout check dereferences m_app.
    if (!m_app || modConst::RefusedInLayoutView(*m_app, Caption()))
        return;
    try {
        Stagerun9Context::Instance().forms.Default<frmContact>()->Show(platform::ui::kModal,
                                                                       m_app->hWnd());
    } catch (const std::exception&) {
        // the dialog says what went wrong itself; the click ends
    }
}

} // namespace batch::shell
