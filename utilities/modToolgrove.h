#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace framework
{
class QvProgWorkMgr;
namespace common
{
class dCollection;
}
} // namespace framework
namespace platform::gdb
{
class Cursor;
class Row;
class Workspace;
} // namespace platform::gdb
namespace platform::ui
{
class Control;
class Form;
class ListView;
} // namespace platform::ui

namespace utilities::modToolgrove
{

/// Shows the help file of a configuration, with the topic, through the host's help (which opens
/// only help documents in the help folders and runs nothing). A bare file name is taken from the
/// configuration's "DllPath" folder. Nothing without a framework.
void ShowHelpFile(framework::QvProgWorkMgr* framework, std::string_view configuration,
                  std::string_view helpTopic, std::intptr_t hWnd);
/// Lets the user choose a configuration of the master configuration (DefaultConfig left out; no
/// dialog for a single one) and shows its help file.
void ShowConfigHelp(framework::QvProgWorkMgr* framework, std::string_view helpTopic,
                    std::intptr_t hWnd);
/// Whether the text is a number (blanks around it, a sign, decimals and an exponent allowed)
/// from lower to upper, both included.
bool IsInRange(std::string_view text, double lower, double upper);

/// Gives a list view one column per caption (value: caption, key: field name), each of equal
/// width, and empties it. -1 without a cursor or on an error, else 0.
int SetupListColumns(platform::ui::ListView& list, const platform::gdb::Cursor* cursor,
                     const framework::common::dCollection& captions);
/// Adds a list row per row of the cursor: the captions' fields in order (fields the rows lack,
/// shapes and blobs left out), the tag field's value as the row's tag. Returns the rows added;
/// an error says so and keeps the rows added so far.
int FillListView(platform::ui::ListView& list, platform::gdb::Cursor* cursor,
                 const framework::common::dCollection& captions, std::string_view tagField);
/// Starts editing a multi-user database workspace that is not being edited: false then (the
/// caller stops it, saving, when its change is done); true when it left the editing alone.
bool BeginEditIfNeeded(platform::gdb::Workspace& workspace);
/// "<field>=<value>" per field of the row, joined by CR LF.
std::string pRow2String(const platform::gdb::Row* row);
/// Widens a combo box's drop-down list to its widest entry plus 25 pixels (35 when empty).
void SetComboDropWidth(platform::ui::Form& form, platform::ui::Control& combo);

} // namespace utilities::modToolgrove
