/*
 * Runs the click sequence that the regression commands share and supplies their fixed texts.
 * OnCreate stores the application that the later steps work on; OnClick then binds the library,
 * optionally takes the document and its map, looks up the framework extension, checks for a saved
 * document and only then calls Run(). The binding is recorded in the shared Basinkit9Context, so
 * it serves all commands, while m_manager is replaced at each look-up. A step that answers false
 * ends the click without Run(), and an exception ends it with an error box and a failed run.
 */
#include "basin/regression/QrfCommand.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"

#include <array>

namespace basin::regression
{

namespace
{

using params::Basinkit9Context;
namespace modConst = params::modConst;

// Framework key names of the layer request parameters.
constexpr std::int32_t kKeyTitle = 101, kKeyHelpTopic = 102, kKeyMapName = 103, kKeyVerify = 105,
                       kKeyConfigNodeName = 132, kKeyHelpFileName = 136;

// The rows must stay in the order of QrfCommandKind, because TextsOf indexes by the enumerator's
// value: Interactive is 3 and so gets "Calculate Regression". A kind inserted in the middle needs
// its row at the same position.
constexpr std::array<QrfCommandTexts, 6> kTexts = {{
    {"QRF Layer Management", "QRF Layer Management", "QRFLayerMgr", "QRF Layer Management",
     "QrfLayerMgr", "QRF Layer Management", true},
    {"Remove User Selected Watershed",
     "Remove user selected watersheds and their related features.", "QRFWatershedRemove",
     "QRF Remove Selected Watersheds.", "QRFWatershedRemove", "Remove user defined watersheds.",
     true},
    {"QRF Ostrel", "QRF Ostrel", "QRFGetParameters", "QRF Ostrel", "QrfGetParameters",
     "Compute Local Parameters", true},
    {"Calculate Regression", "QRF Interactive", "QRFInteractive", "QRF Interactive",
     "QrfInteractive", "", false},
    {"LP Gage Extrapolation", "QRF longest flow path gage extrapolation.", "QRFLPGageExtr",
     "QRF longest flow path gage extrapolation.", "QRFLPGageExtr", "QRF LP Gage Extrapolation.",
     true},
    {"Batch Regression Computation", "QRF Batch", "QRFBatch", "QRF Batch", "QRFBatch", "", false},
}};

} // namespace

// The result refers to static storage, which is why a command can keep it as a reference member
// for its whole life.
const QrfCommandTexts& TextsOf(QrfCommandKind kind) { return kTexts[std::size_t(kind)]; }

void QrfCommand::OnCreate(const platform::com::ObjectPtr& hook)
{
    try {
        // The cast also gives null for a null hook, so both a missing and a foreign hook end in
        // the type mismatch below.
        m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
        if (!m_app)
            throw platform::Error(platform::errors::kTypeMismatch, std::string(m_texts.errorSource),
                                  "Type mismatch: the hook is not the host application.");
    } catch (const std::exception& e) {
        modConst::ShowErrorMessage(m_texts.errorSource, "", false, &e);
    }
}

bool QrfCommand::BindFrameworkOnce()
{
    auto& context = Basinkit9Context::Instance();
    if (context.bFrameworkBound)
        return true;
    // The flag stays unset after a failure, so the next click tries the binding again.
    if (!m_app || !modConst::BindFramework(*m_app, modConst::kConfigurationFile))
        return false;
    context.bFrameworkBound = true;
    return true;
}

bool QrfCommand::LookUpFramework()
{
    // Assigned on every click, so a pointer from an earlier click is not kept when the extension
    // has gone.
    m_manager =
        m_app ? std::dynamic_pointer_cast<framework::QvProgWorkMgr>(m_app->FindExtensionByCLSID(
                    platform::com::ClassId::FromProgId(modConst::kFrameworkProgId)))
              : nullptr;
    if (m_manager)
        return true;
    platform::ui::MsgBox("Corelane is not loaded.");
    platform::host::Application::ReportFailure("Corelane is not loaded.");
    return false;
}

void QrfCommand::OnClick()
{
    try {
        if (!BindFrameworkOnce())
            return;
        if (m_texts.takesDocument) {
            m_document = m_app->Document();
            m_map = m_document ? m_document->FocusMap() : nullptr;
        }
        if (!LookUpFramework())
            return;
        // An empty title skips the question altogether; otherwise a false answer ends the click
        // before Run().
        if (!m_texts.savedDocumentTitle.empty() &&
            !m_manager->pUtils()->IsDocumentSaved(m_manager->pApp().get(), "",
                                                  m_texts.savedDocumentTitle, false))
            return;
        Run();
    } catch (const std::exception& e) {
        modConst::ShowErrorMessage(m_texts.errorSource, "", false, &e);
        platform::host::Application::ReportFailure(
            std::to_string(params::ErrorNumberOf(e, platform::errors::kGeneric)) + ", " +
            params::ErrorDescriptionOf(e));
    }
}

std::string QrfCommand::ReadHelpTopic()
{
    // Read anew on each call, so a K_FUNCTIONNAME changed between two clicks takes effect at the
    // second.
    m_helpTopic = m_manager->GetFunctionParam(std::string_view(ConfigName()), K_FUNCTIONNAME,
                                              m_manager->GetResString(kKeyHelpTopic));
    if (m_helpTopic.empty())
        m_helpTopic = Caption();
    return m_helpTopic;
}

std::shared_ptr<framework::common::dCollection>
QrfCommand::LayerRequestParameters(std::string_view title, std::string_view helpTopic,
                                   std::int16_t verify, bool withHelpFile) const
{
    using platform::com::Variant;
    auto parameters = std::make_shared<framework::common::dCollection>();
    // m_map is null unless the command has taken the document, and then the framework's own map
    // supplies the element name.
    const auto map = m_map ? m_map : m_manager->pMap();
    parameters->Add(Variant(std::string(title)), m_manager->GetResString(kKeyTitle));
    // Without a help file the entry is still added, holding an empty string, so the key is present
    // either way.
    parameters->Add(Variant(withHelpFile ? Basinkit9Context::Instance().sHelpFile : std::string()),
                    m_manager->GetResString(kKeyHelpFileName));
    parameters->Add(Variant(std::string(helpTopic)), m_manager->GetResString(kKeyHelpTopic));
    parameters->Add(Variant(verify), m_manager->GetResString(kKeyVerify));
    parameters->Add(Variant(m_manager->GetElementName(map.get())),
                    m_manager->GetResString(kKeyMapName));
    parameters->Add(Variant(ConfigName()), m_manager->GetResString(kKeyConfigNodeName));
    return parameters;
}

const std::string& QrfCommand::ConfigName() { return Basinkit9Context::Instance().sConfigName; }

} // namespace basin::regression
