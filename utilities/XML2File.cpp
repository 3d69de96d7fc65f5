/*
 * Asks for a file name and writes the framework's configuration there. OnClick prepares the save
 * dialog, remembers the chosen name and hands the path to ExportMasterConfiguration, which reports
 * its own platform errors in a box. Whatever else is thrown ends the click without a box.
 */
#include "utilities/XML2File.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvXmlMgr.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/sys/UserSettings.h"
#include "platform/xml/XmlDocument.h"
#include "utilities/LibraryWindows.h"
#include "utilities/Toolgrove9Context.h"
#include "utilities/modConst.h"

#include <filesystem>

namespace utilities
{

namespace
{
constexpr const char* kSection = "XML2FILE";
constexpr const char* kKey = "XMLName";
} // namespace

void XML2File::OnClick()
{
    try {
        const auto framework = FindFramework();
        if (!framework || !App())
            return;
        auto& dialog = LibraryFileDialog();
        // Makes ShowSave throw on Cancel, so the lines after it are skipped: no name is remembered
        // and no file is written.
        dialog.CancelError = true;
        dialog.InitDir = Toolgrove9Context::Instance().Utils().GetQmdPath(*App());
        dialog.Filter = "XmlFiles|*.xml|AllFiles|*.*";
        dialog.FileName =
            platform::sys::GetSetting(modConst::kLibraryName, kSection, kKey, "XmlInQmd.xml");
        dialog.ShowSave();
        const std::string path = dialog.FileName;
        // Only the last part of the path is stored, "out/a.xml" as "a.xml". This happens before
        // the export, so the name is proposed again even if writing fails.
        platform::sys::SaveSetting(modConst::kLibraryName, kSection, kKey,
                                   std::filesystem::path(path).filename().string());
        ExportMasterConfiguration(*framework, path);
    } catch (const std::exception& error) {
        EndClickQuietly(error); // a cancelled dialog, or another failure of the click
    }
}

bool ExportMasterConfiguration(framework::QvProgWorkMgr& framework, const std::string& path)
{
    const auto& xml = framework.pXMLMgr();
    try {
        // Thrown here to be caught just below, so a missing configuration and a failed save share
        // one message. Exceptions of other types pass on to the caller.
        if (!xml || !xml->DOMDoc())
            throw platform::Error(platform::errors::kNotFound, "XML2File",
                                  "There is no configuration to write.");
        xml->DOMDoc()->Save(path);
    } catch (const platform::Error& error) {
        ShowMessage("XMLinQmd could not be saved to " + path + ": " + error.Description());
        return false;
    }
    framework.SetMsg("XMLinQmd is saved to " + path);
    return true;
}

} // namespace utilities
