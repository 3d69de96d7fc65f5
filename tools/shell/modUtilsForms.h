#pragma once

#include "platform/gdb/Field.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui
{
class Control;
}

/// Fillers of the dialogs' combo boxes.
namespace tools::shell::modUtilsForms
{

/// Fills the combo box with the names of the fields whose type is one of fieldTypes (in the
/// table's order), leaving out the names exclusions holds (exact comparison), and selects the
/// entry that matches the earliest preference (without regard to case; of entries matching the
/// same preference the last), else the first entry.
void FillFieldCombo(const platform::gdb::Fields& pFields, platform::ui::Control& cboBox,
                    const std::vector<std::int32_t>& fieldTypes,
                    const std::optional<std::vector<std::string>>& exclusions = std::nullopt,
                    const std::optional<std::vector<std::string>>& preferences = std::nullopt);

/// Fills the combo box with the names of the top-level layers of the focus map of the library's
/// host application: feature layers ("FeatureLayer") whose class's feature type is one of
/// featureTypes and, for simple features when geometryTypes is given, whose class's declared
/// shape type is one of them; raster layers ("RasterLayer"). A layer whose class cannot be
/// opened is left out. Preselection as FillFieldCombo.
void FillLayerCombo(platform::ui::Control& cboBox, const std::vector<std::string>& layerKinds,
                    const std::vector<std::int32_t>& featureTypes,
                    const std::optional<std::vector<std::int32_t>>& geometryTypes = std::nullopt,
                    const std::optional<std::vector<std::string>>& exclusions = std::nullopt,
                    const std::optional<std::vector<std::string>>& preferences = std::nullopt);

/// The Help button of a tool's own form: the help file through the GIS helper, which shows
/// documents and runs nothing; without a file it shows, a box with the topic's text. Never throws:
/// help that cannot be shown leaves the form as it is.
void ShowFormHelp(const std::string& helpFile, const std::string& topic);

} // namespace tools::shell::modUtilsForms
