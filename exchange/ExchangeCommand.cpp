#include "exchange/ExchangeCommand.h"

#include "exchange/Shuttleway9Context.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"

namespace exchange
{

std::string ExchangeCommand::Category() { return std::string(modConst::kCategory); }

std::string ExchangeCommand::HelpFile() { return Shuttleway9Context::Instance().m_sHelpFile; }

void ExchangeCommand::OnCreate(const platform::com::ObjectPtr& hook)
{
    try {
        m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
        auto& context = Shuttleway9Context::Instance();
        if (m_texts.bindsAtCreation && !context.m_bLoaded)
            context.m_bLoaded = modConst::initApp(m_app, modConst::kConfigFileName);
    } catch (const std::exception&) {
        // creation stays silent
    }
}

void ExchangeCommand::OnClick()
{
    auto& context = Shuttleway9Context::Instance();
    m_step = 0;
    if (m_texts.batch) {
        context.m_bBatchMode = true;
        context.m_bStepOk = true;
        context.m_lNullIDCnt = 0;
    }
    try {
        if (!m_texts.bindsAtCreation) {
            m_doc = m_app ? m_app->Document() : nullptr;
            m_map = m_doc ? m_doc->FocusMap() : nullptr;
            if (!context.m_bLoaded)
                context.m_bLoaded = modConst::initApp(m_app, modConst::kConfigFileName);
        }
        if (m_texts.saysNotLoaded && !context.m_pProgWorkMgr) {
            modConst::Message(modConst::kMsgNotLoaded);
            platform::host::Application::ReportFailure(std::string(modConst::kMsgNotLoaded));
            if (m_texts.batch)
                context.m_bBatchMode = false;
            return;
        }
        if (context.m_pProgWorkMgr &&
            !context.m_pProgWorkMgr->ConfigurationReadable(
                context.m_sAppPath + std::string(modConst::kConfigFileName), m_texts.caption)) {
            if (m_texts.batch)
                context.m_bBatchMode = false;
            return;
        }
        if (m_helpTopic.empty()) {
            if (!context.m_pProgWorkMgr)
                throw platform::Error(91, "Shuttleway9",
                                      "Object variable or With block variable not set");
            m_helpTopic = context.m_pProgWorkMgr->GetFunctionParam(
                context.m_sConfigName, m_texts.helpFunction,
                context.m_pProgWorkMgr->GetResString(102), "");
            if (m_helpTopic.empty())
                m_helpTopic =
                    *m_texts.defaultHelpTopic ? m_texts.defaultHelpTopic : m_texts.caption;
        }
        Worker();
    } catch (...) {
        const std::string text = std::string("From ") + m_texts.errorWord +
                                 ".onclick: " + modConst::ErrorText(std::current_exception()) +
                                 " lnumber= " + std::to_string(m_step);
        modConst::Message(text);
        platform::host::Application::ReportFailure(text);
    }
    if (m_texts.batch)
        context.m_bBatchMode = false;
}

} // namespace exchange
