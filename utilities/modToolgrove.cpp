/*
 * Helpers shared by the library's commands and windows: they show help files, check typed numbers,
 * fill list views from table rows, start edit sessions and turn rows into text. They keep no state
 * between calls and work on what the caller passes in. For a list view, SetupListColumns comes
 * first and FillListView second, with the same captions, because the first one empties the list.
 * Most failures end here as a message, a text or a return value, so callers have to look at the
 * result and not wait for an exception.
 */
#include "utilities/modToolgrove.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvXmlMgr.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/ui/ListDialog.h"
#include "platform/ui/ListView.h"
#include "platform/ui/UiDriver.h"
#include "platform/xml/XmlNode.h"
#include "utilities/ToolgroveCommand.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace utilities::modToolgrove
{

namespace
{
// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char above 127 can have.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}
} // namespace

void ShowHelpFile(framework::QvProgWorkMgr* framework, std::string_view configuration,
                  std::string_view helpTopic, std::intptr_t)
{
    if (framework == nullptr)
        return;
    std::string helpFile = framework->GetHelpFileName(configuration);
    std::string folder = framework->GetProgramParam(
        configuration, framework->GetResString(framework::common::E_DllPath), "");
    // The slash is added before the comparison below, so that the folder /opt/map does not count
    // as found in /opt/maps/guide.pdf.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // The folder is put in front only if the name does not contain it yet, ignoring case:
    // guide.pdf with the folder /opt/map/ becomes /opt/map/guide.pdf, and a name that already has
    // the folder stays as it is. An empty folder is found in any text, so it changes nothing.
    if (Upper(helpFile).find(Upper(folder)) == std::string::npos)
        helpFile = folder + helpFile;
    const auto& app = framework->pApp();
    if (!app)
        return;
    // Only the platform's own errors become a message; other exceptions pass on to the caller.
    try {
        // The host's help shows documents of its help folders only, and never runs a file.
        app->Help().Show(helpFile, std::string(helpTopic));
    } catch (const platform::Error& error) {
        ShowMessage(error.Description());
    }
}

void ShowConfigHelp(framework::QvProgWorkMgr* framework, std::string_view helpTopic,
                    std::intptr_t hWnd)
{
    if (framework == nullptr || !framework->pXMLMgr())
        return;
    const auto root = framework->pXMLMgr()->GetNodeByName(
        framework->GetResString(framework::common::E_RootNodeName));
    if (!root)
        return;
    const std::string defaultName = framework->GetResString(framework::common::E_DefaultNodeName);
    std::vector<std::string> names;
    // Only the direct child elements of the root count as configurations. Comments and text
    // between them are skipped, as is the default node.
    for (auto child = root.FirstChild(); child; child = child.NextSibling())
        if (child.NodeType() == platform::xml::XmlNodeType::Element &&
            child.NodeName() != defaultName)
            names.push_back(child.NodeName());
    std::string chosen;
    if (names.size() > 1) {
        const auto& app = framework->pApp();
        // The dialog returns a position in names, so the list must not be reordered between here
        // and the lookup. Without a position, as after a cancelled choice, chosen stays empty and
        // no help is shown.
        const auto position = platform::ui::ShowListDialog("Select a Node to set target location.",
                                                           names, 0, app ? app->hWnd() : 0);
        if (position)
            chosen = names[static_cast<std::size_t>(*position)];
    } else if (names.size() == 1) {
        chosen = names.front();
    }
    if (!chosen.empty())
        ShowHelpFile(framework, chosen, helpTopic, hWnd);
}

bool IsInRange(std::string_view text, double lower, double upper)
{
    // strtod reads up to a null character, which a string_view need not have, so the text is
    // copied first.
    const std::string value(text);
    const char* begin = value.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    if (*begin == '\0')
        return false;
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    // strtod leaves end at begin when it finds no number. Without this test a text such as abc
    // would count as 0.
    if (end == begin)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Whatever follows the number makes the text invalid: "12 " passes and "12a" does not. NaN
    // fails both comparisons, and a number too large for a double becomes infinity, which fails a
    // finite upper bound.
    return *end == '\0' && lower <= number && number <= upper;
}

// The cursor is only tested for null and not advanced, so FillListView still gets its first row.
int SetupListColumns(platform::ui::ListView& list, const platform::gdb::Cursor* cursor,
                     const framework::common::dCollection& captions)
{
    if (cursor == nullptr)
        return -1;
    try {
        const int count = captions.Count();
        // The division drops the remainder: a width of 1000 with three captions gives columns of
        // 333. The 2 only keeps an empty set of captions from dividing by zero.
        const int width = list.Width() / (count > 0 ? count : 2);
        list.ClearAll();
        for (const auto& caption : captions)
            list.AddColumn(caption.ToString(), width);
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int FillListView(platform::ui::ListView& list, platform::gdb::Cursor* cursor,
                 const framework::common::dCollection& captions, std::string_view tagField)
{
    if (cursor == nullptr)
        return 0;
    int count = 0;
    try {
        // The first row is fetched ahead of the loop because the field positions come from it. The
        // loop then starts with this row; calling NextRow again before it would lose the row.
        auto row = cursor->NextRow();
        if (!row)
            return 0;
        const auto& fields = row->GetFields();
        const int tagIndex = tagField.empty() ? -1 : fields.FindField(tagField);
        std::vector<int> columns;
        // Captions are turned into field positions once, in caption order, and reused for all rows
        // instead of searching by name for each value.
        for (const auto& key : captions.ReturnKeys()) {
            const int index = fields.FindField(key);
            if (index < 0 || fields[index].type == platform::gdb::FieldType::Geometry ||
                fields[index].type == platform::gdb::FieldType::Blob)
                continue;
            columns.push_back(index);
        }
        for (; row; row = cursor->NextRow()) {
            // The first column is the item's own text and the others are its sub-items. If no
            // caption gives a usable column, rows are still counted although nothing is added to
            // the list.
            if (!columns.empty()) {
                auto& item = list.AddListItem(row->ValueText(columns.front()));
                for (std::size_t c = 1; c < columns.size(); ++c)
                    item.subItems.push_back(row->ValueText(columns[c]));
                if (tagIndex != -1)
                    item.tag = row->ValueText(tagIndex);
            }
            ++count;
        }
    } catch (const std::exception& error) {
        // Only a platform error carries a number; for any other exception the message shows 0 and
        // its what() text.
        const auto* known = dynamic_cast<const platform::Error*>(&error);
        ShowMessage("from FillListView: " + std::to_string(known ? known->Number() : 0) + ", " +
                    (known ? known->Description() : std::string(error.what())));
    }
    return count;
}

// The result tells who has to end the session. False means this call opened it, so the caller must
// keep the value until its change is done; true means there is nothing to stop, and a session that
// was already running is left to whoever started it.
bool BeginEditIfNeeded(platform::gdb::Workspace& workspace)
{
    if (workspace.Kind() != platform::gdb::WorkspaceKind::MultiUserDatabase)
        return true;
    if (workspace.IsBeingEdited())
        return true;
    workspace.StartEditing(false);
    return false;
}

// Errors come back as the returned text, in place of the fields collected so far, so a caller
// cannot tell them from a row by the type of the result.
std::string pRow2String(const platform::gdb::Row* row)
{
    if (row == nullptr)
        return "Input Row is nothing.";
    try {
        std::string text;
        const auto& fields = row->GetFields();
        for (int i = 0; i < fields.Count(); ++i) {
            if (i > 0)
                text += "\r\n";
            const auto type = fields[i].type;
            // Shapes and blobs are given by the number of their field type, and their value is not
            // read.
            if (type == platform::gdb::FieldType::Geometry ||
                type == platform::gdb::FieldType::Blob)
                text += fields[i].name + "=[Type:]" + std::to_string(static_cast<int>(type));
            else
                text += fields[i].name + "=" + row->ValueText(i);
        }
        return text;
    } catch (const std::exception& error) {
        const auto* known = dynamic_cast<const platform::Error*>(&error);
        return "From pRow2String: " + std::to_string(known ? known->Number() : 0) + ", " +
               (known ? known->Description() : std::string(error.what()));
    }
}

// Entries are measured in the combo box's own font, so the font must be set and the list filled
// before the call. A widest entry of 80 gives 105; the start value of 10 is the floor, which gives
// 35.
void SetComboDropWidth(platform::ui::Form&, platform::ui::Control& combo)
{
    int width = 10;
    for (int i = 0; i < combo.ListCount(); ++i)
        width = std::max(width,
                         platform::ui::ActiveDriver().TextWidth(combo.FontName(), combo.FontSize(),
                                                                combo.FontBold(), combo.List(i)));
    combo.SetDropDownWidth(width + 25);
}

} // namespace utilities::modToolgrove
