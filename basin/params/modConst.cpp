#include "basin/params/modConst.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MouseCursor.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/sys/LibraryLocation.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"

namespace basin::params::modConst
{

namespace
{

std::string LibraryFolder()
{
    std::string folder =
        platform::sys::LibraryFile(reinterpret_cast<const void*>(&BindFramework)).parent_path();
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    return folder;
}

} // namespace

bool BindFramework(const platform::host::Application& pApp, std::string_view)
{
    auto& context = Basinkit9Context::Instance();
    try {
        if (context.sDllPath.empty())
            context.sDllPath = LibraryFolder();
        else if (context.sDllPath.back() != '/' && context.sDllPath.back() != '\\')
            context.sDllPath += '/';
        auto manager = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
            pApp.FindExtensionByCLSID(platform::com::ClassId::FromProgId(kFrameworkProgId)));
        if (!manager) {
            platform::ui::MsgBox("Corelane is not loaded.");
            platform::host::Application::ReportFailure("Corelane is not loaded.");
            return false;
        }
        const std::string file = context.sDllPath + kConfigurationFile;
        context.sConfigName = manager->LoadXml(file);
        context.sHelpFile = context.sDllPath + manager->GetHelpFileName(context.sConfigName);
        // A configuration that cannot be read, and that the document's does not stand in for,
        // has none of this library's settings. The commands bind as they are made, before any
        // run, and again as a run starts: only a run is told.
        if (!platform::sys::OutputRun::Current()) {
            if (!manager->UnreadConfiguration(file).empty()) {
                context.sConfigName.clear();
                return false;
            }
        } else if (!manager->ConfigurationReadable(file, "")) {
            context.sConfigName.clear();
            return false;
        }
        if (context.sConfigName.empty()) {
            // The framework said why, if it said anything: the run fails with its last message.
            platform::host::Application::ReportFailure("");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        platform::host::Application::ReportFailure(std::to_string(ErrorNumberOf(e)) + ", " +
                                                   ErrorDescriptionOf(e));
        return false;
    }
}

std::string ShowErrorMessage(std::string_view sSource, std::string_view sDetail, bool bNoError,
                             const std::exception* error)
{
    std::string text = "From: " + std::string(sSource);
    if (!sDetail.empty())
        text += sDetail;
    if (!bNoError) {
        const std::int32_t number = error ? ErrorNumberOf(*error) : 0;
        const std::string description = error ? ErrorDescriptionOf(*error) : std::string();
        text += "\r\n" + std::to_string(number) + ", " + description;
    }
    platform::ui::MsgBox(text);
    return text;
}

void AppendWithBreak(std::string& sText, std::string_view sMore)
{
    sText += "<BR>";
    sText += sMore;
}

std::int16_t SetMouseCursor(std::int16_t iShape)
{
    if (const auto app = platform::host::Application::Running())
        app->GetMouseCursor().SetCursor(iShape);
    return 0;
}

std::int32_t GetUpperBound(const platform::com::Variant& array)
{
    if (!array.IsArray())
        return -1;
    return std::int32_t(array.ToArray().size()) - 1;
}

bool SaveLayerSelectability(platform::host::Map& pMap, framework::common::dCollection& dSelectable)
{
    using platform::host::LayerKind;
    const auto record = [&](platform::host::Layer& layer) {
        dSelectable.Add(platform::com::Variant(layer.Selectable()), layer.Name());
        layer.SetSelectable(true);
    };
    try {
        for (const auto& layer : pMap.Layers()) {
            if (layer->Kind() == LayerKind::Group) {
                for (const auto& member : layer->Members())
                    if (member->Kind() == LayerKind::Feature)
                        record(*member);
            } else if (layer->Kind() == LayerKind::Feature) {
                record(*layer);
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void SelectFeature(platform::host::Layer* pLayer, const platform::gdb::Row& pFeature,
                   platform::host::Map* pMap, bool bRefresh)
{
    if (!pLayer)
        return;
    pLayer->AddToSelection(pFeature.OID());
    if (pMap && bRefresh) {
        pMap->SelectionChanged();
        pMap->Refresh();
    }
}

std::int32_t GetIntegerFieldValue(const platform::gdb::Row& pRow, std::string& sFieldName)
{
    try {
        if (sFieldName.empty())
            sFieldName = "NERINID";
        const int index = pRow.GetFields().FindField(sFieldName);
        if (index < 0)
            return -9;
        const std::string text = pRow.ValueText(index);
        if (!platform::com::IsNumericText(text))
            return -9;
        return platform::com::Variant(text).ToLong();
    } catch (const std::exception&) {
        return -9999;
    }
}

std::int32_t AssignUniqueId(platform::gdb::Row& pRow, std::shared_ptr<platform::gdb::Table>& pTable,
                            const platform::host::Application* pApp, std::string& sFieldName,
                            bool bNewId)
{
    try {
        std::shared_ptr<platform::host::Application> running;
        if (!pApp) {
            running = platform::host::Application::Running();
            pApp = running.get();
        }
        if (Trim(sFieldName).empty())
            sFieldName = "NERINID";
        const int index = pRow.GetFields().FindField(sFieldName);
        if (index < 0 || !pApp)
            return 0;
        const auto manager =
            platform::outside::FindUniqueIdMgr(*pApp, platform::outside::UniqueIdMgr::kOldProgId);
        if (!manager)
            return 0;
        if (!bNewId) {
            const std::string current = pRow.ValueText(index);
            if (!current.empty())
                return platform::com::IsNumericText(current)
                           ? platform::com::Variant(current).ToLong()
                           : 0;
        }
        if (!pTable)
            pTable = pRow.GetTable();
        const auto id = static_cast<std::int32_t>(
            manager->UniqueIdServer()->GetUniqueId(pTable->Name(), pTable, 1));
        pRow.SetValue(index, platform::com::Variant(id));
        pRow.Store();
        return id;
    } catch (const std::exception&) {
        return -9999;
    }
}

} // namespace basin::params::modConst
