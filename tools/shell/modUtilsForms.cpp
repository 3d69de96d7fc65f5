/*
 * Fills combo boxes with field or layer names and shows a form's help. Both fillers take the same
 * path: they empty the box, add the names that pass the type filters and the exclusions, then
 * leave the choice of the starting entry to Preselect. Field names come from the caller's list,
 * whereas layer names come from the focus map reached through the shared Quellith9Context, so
 * pHostApp has to be set before layers can be listed.
 */
#include "tools/shell/modUtilsForms.h"

#include "framework/QvUtilsGen.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/ui/Control.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"

#include <algorithm>
#include <cctype>

namespace tools::shell::modUtilsForms
{

namespace
{

std::string Upper(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool Excluded(const std::string& name, const std::optional<std::vector<std::string>>& exclusions)
{
    return exclusions &&
           std::find(exclusions->begin(), exclusions->end(), name) != exclusions->end();
}

void Preselect(platform::ui::Control& cboBox,
               const std::optional<std::vector<std::string>>& preferences)
{
    // An empty box has no entry 0 to select, so its list index stays as Clear left it.
    if (cboBox.ListCount() == 0)
        return;
    int chosen = 0;
    if (preferences) {
        // Number of leading preferences still compared; a match can lower it but never raise it.
        // With preferences A, B and entries b, a, A, entry 0 matches B and sets it to 2, entry 1
        // matches A and sets it to 1, and entry 2 matches A again, so index 2 is chosen.
        std::size_t limit = preferences->size();
        for (int entry = 0; entry < cboBox.ListCount(); ++entry) {
            const std::string text = Upper(cboBox.List(entry));
            for (std::size_t p = 0; p < limit; ++p) {
                if (Upper((*preferences)[p]) == text) {
                    chosen = entry;
                    // Equal to the limit, so that a later entry matching the same preference
                    // takes its place and only earlier preferences can still win.
                    limit = p + 1;
                    break;
                }
            }
        }
    }
    cboBox.SetListIndex(chosen);
}

} // namespace

void FillFieldCombo(const platform::gdb::Fields& pFields, platform::ui::Control& cboBox,
                    const std::vector<std::int32_t>& fieldTypes,
                    const std::optional<std::vector<std::string>>& exclusions,
                    const std::optional<std::vector<std::string>>& preferences)
{
    // Entries follow the order of pFields, not of fieldTypes; a code listed twice in fieldTypes
    // adds a matching field twice.
    cboBox.Clear();
    for (const auto& field : pFields)
        for (std::int32_t type : fieldTypes)
            if (type == static_cast<std::int32_t>(field.type) && !Excluded(field.name, exclusions))
                cboBox.AddItem(field.name);
    Preselect(cboBox, preferences);
}

void FillLayerCombo(platform::ui::Control& cboBox, const std::vector<std::string>& layerKinds,
                    const std::vector<std::int32_t>& featureTypes,
                    const std::optional<std::vector<std::int32_t>>& geometryTypes,
                    const std::optional<std::vector<std::string>>& exclusions,
                    const std::optional<std::vector<std::string>>& preferences)
{
    cboBox.Clear();
    const auto& app = Quellith9Context::Instance().pHostApp;
    const auto map = app && app->Document() ? app->Document()->FocusMap() : nullptr;
    if (map) {
        // Layers drive the outer loop, so names keep the map's order whatever the order of
        // layerKinds.
        for (const auto& layer : map->Layers()) {
            for (const auto& kind : layerKinds) {
                if (kind == "FeatureLayer" && layer->Kind() == platform::host::LayerKind::Feature) {
                    std::shared_ptr<platform::gdb::FeatureClass> featureClass;
                    try {
                        featureClass = modQuellithFunctions::FeatureClassOfLayer(*layer);
                    } catch (const std::exception&) {
                        continue; // a layer whose data cannot be reached cannot be typed
                    }
                    const auto featureType =
                        static_cast<std::int32_t>(featureClass->GetFeatureType());
                    for (std::int32_t code : featureTypes) {
                        if (code != featureType)
                            continue;
                        // Shape is checked for feature type 1 alone; a class with another listed
                        // code goes to the else branch and is added whatever geometryTypes holds.
                        if (geometryTypes && code == 1) {
                            // The class's declared shape type: an empty layer is typed too.
                            const auto shape = static_cast<std::int32_t>(featureClass->ShapeType());
                            for (std::int32_t geometry : *geometryTypes)
                                if (geometry == shape && !Excluded(layer->Name(), exclusions))
                                    cboBox.AddItem(layer->Name());
                        } else if (!Excluded(layer->Name(), exclusions)) {
                            cboBox.AddItem(layer->Name());
                        }
                    }
                } else if (kind == "RasterLayer" &&
                           layer->Kind() == platform::host::LayerKind::Raster) {
                    // Rasters skip featureTypes and geometryTypes; the exclusions alone can keep
                    // them out.
                    if (!Excluded(layer->Name(), exclusions))
                        cboBox.AddItem(layer->Name());
                }
            }
        }
    }
    Preselect(cboBox, preferences);
}

void ShowFormHelp(const std::string& helpFile, const std::string& topic)
{
    try {
        const auto app = platform::host::Application::Running();
        // An empty helpFile short-circuits the call, so nothing is opened; that case and a false
        // result from OpenHelpFile both end in the message box. Without a running application the
        // window handle passed is 0.
        if (!helpFile.empty() && Quellith9Context::Instance().Utils().OpenHelpFile(
                                     app ? app->hWnd() : 0, helpFile, topic))
            return;
        platform::ui::MsgBox(topic, platform::ui::kOkOnly, "");
    } catch (const std::exception&) {
        // help that cannot be shown leaves the form as it is
    }
}

} // namespace tools::shell::modUtilsForms
