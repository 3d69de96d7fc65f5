#include "utilities/QvMergeConfigXML.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvXmlMgr.h"
#include "framework/common/QvKeyConstants.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/sys/UserSettings.h"
#include "utilities/LibraryWindows.h"
#include "utilities/modConst.h"

namespace utilities
{

void QvMergeConfigXML::OnClick()
{
    try {
        if (!FindFramework())
            return;
        UnloadXmlManagerWindow();
        auto& dialog = LibraryFileDialog();
        dialog.CancelError = true;
        dialog.DialogTitle = "Open an XML file.";
        dialog.Filter = "*.xml|*.xml|*.*|*.*";
        const std::string last =
            platform::sys::GetSetting(modConst::kLibraryName, "LastURL", "LastURL", "");
        const auto slash = last.find_last_of("/\\");
        dialog.InitDir = slash == std::string::npos ? last : last.substr(0, slash + 1);
        dialog.FileName.clear();
        dialog.ShowOpen();
        m_fileName = dialog.FileName;
        if (m_fileName.empty())
            return;
        const auto document = platform::xml::XmlDocument::Create();
        if (!document->Load(m_fileName)) {
            // A file that does not read as XML is named with the place and the reason; the
            // configuration stays as it was, and so does the document.
            const auto& error = document->ParseError();
            const std::string text =
                m_fileName +
                (error.line > 0 ? ", line " + std::to_string(error.line) : std::string()) + ": " +
                error.reason;
            ShowMessage(text);
            platform::host::Application::ReportFailure(text);
            return;
        }
        if (const int refused = MergeXML(*document); refused != 0)
            platform::host::Application::ReportFailure(
                m_fileName + " was not merged into the Configuration XML (" +
                MergeRefusal(refused) + ").");
    } catch (const std::exception& error) {
        EndClickQuietly(error); // a cancelled dialog, or another failure of the click
    }
}

std::string QvMergeConfigXML::MergeRefusal(int result)
{
    switch (result) {
    case 1:
        return "the file holds no element";
    case 2:
        return "the framework holds no configuration";
    case 3:
    case 4:
        return "the configuration has no root element to merge into";
    default:
        return "the merge failed";
    }
}

int QvMergeConfigXML::MergeXML(const platform::xml::XmlDocument& document)
{
    int result = 0;
    try {
        const auto root = document.DocumentElement();
        if (!root)
            return 1;
        const std::string baseName = root.BaseName();
        UnloadXmlManagerWindow();
        const auto framework =
            App() ? std::dynamic_pointer_cast<framework::QvProgWorkMgr>(App()->FindExtensionByCLSID(
                        platform::com::ClassId::FromProgId(modConst::kFrameworkProgId)))
                  : nullptr;
        if (!framework || !framework->pXMLMgr())
            return 2;
        const auto& xml = *framework->pXMLMgr();
        auto configRoot =
            xml.GetNodeByName(framework->GetResString(framework::common::E_RootNodeName));
        if (!configRoot)
            return 3;
        if (!configRoot.FirstChild())
            return 4;
        platform::xml::XmlNode existing;
        for (auto child = configRoot.FirstChild(); child && !existing; child = child.NextSibling())
            if (child.BaseName() == baseName)
                existing = child;
        const auto copy = root.CloneNode(true);
        if (!existing) {
            configRoot.AppendChild(copy);
            ShowMessage("ConfigNode: " + root.NodeName() + " is added to the Configuration XML.");
        } else {
            // Esc stops a long merge; the configuration is then as it was.
            if (App())
                App()->GetCancelTracker().Reset();
            const auto keepGoing = [this] {
                return !App() || App()->GetCancelTracker().Continue();
            };
            if (!xml.UpdateAllNodes(existing, copy, "TagName", keepGoing)) {
                platform::host::Application::ReportCancel("");
                return result;
            }
            ShowMessage("ConfigNode: " + root.NodeName() +
                        " is merged into the Configuration XML.");
        }
    } catch (const platform::Error& error) {
        ShowMessage("From QvMergeConfigXML.MergeXML:" + std::to_string(error.Number()) + ", " +
                    error.Description());
        result = 5;
    } catch (const std::exception& error) {
        ShowMessage(std::string("From QvMergeConfigXML.MergeXML:0, ") + error.what());
        result = 5;
    }
    return result;
}

} // namespace utilities
