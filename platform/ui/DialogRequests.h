#pragma once

#include "platform/ui/CatalogObject.h"
#include "platform/ui/DialogFont.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui
{

class IVgObjectFilter;

/// A message box as shown: the prompt, the title and the style (buttons + icon + default).
struct MessageBoxRequest {
    std::string prompt;
    std::string title;
    int style = 0;
    std::intptr_t owner = 0;
};

struct InputBoxRequest {
    std::string prompt;
    std::string title;
    std::string defaultText;
};

enum class FileDialogKind { Open, Save, Folder };

/// A file open/save or folder dialog. filter is "Description|*.ext|Description|*.ext".
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;
    std::string initialDir;
    std::string fileName;
    std::string filter;
    int filterIndex = 1;
};

struct FileDialogResult {
    std::string path;
    int filterIndex = 1;
};

struct ColorDialogRequest {
    std::string title;
    std::int32_t color = 0; ///< red + 256 green + 65536 blue
};

/// What the printer dialog returns: the printer ("" the default one), the page orientation
/// (1 portrait, 2 landscape, as the printer object numbers them) and, when the user prints to a
/// file, the PDF file written.
struct PrinterChoice {
    std::string printer;
    int orientation = 1;
    std::string outputFile;
    bool operator==(const PrinterChoice&) const = default;
};

/// A window printed as a picture on one page: the printer chosen and where the picture's top
/// left corner goes, in twips from the page's printable corner; the picture keeps the window's
/// own size.
struct PrintJob {
    PrinterChoice printer;
    int leftTwips = 1;
    int topTwips = 1;
};

struct FontChoice {
    std::string name = kDialogFontName;
    double size = 8.25;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontChoice&) const = default;
};

/// The catalogue browse dialog: a title, a start location and the object filters in the order
/// the dialog lists them; defaultFilter indexes filters.
struct BrowseRequest {
    std::string title;
    std::string startLocation;
    std::vector<std::shared_ptr<IVgObjectFilter>> filters;
    int defaultFilter = 0;
    bool allowMultiSelect = false;
    bool save = false; ///< a save dialog: the result names a location and a new name
    std::intptr_t owner = 0;
};

/// A popup (shortcut) menu: its name and its entries as (name, caption), in order; whether each
/// can be chosen (none listed: all can) and the entries a separator line stands before.
struct PopupRequest {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<bool> enabled = {};
    std::vector<std::size_t> separatorsBefore = {};
};

struct BrowseResult {
    std::vector<CatalogObject> objects;
    std::shared_ptr<IVgObjectFilter> activeFilter;
    std::string newName; ///< the name typed in a save dialog
};

} // namespace platform::ui
