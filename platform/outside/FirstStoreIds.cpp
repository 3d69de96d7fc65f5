/*
 * Numbers new rows at insert time while an edit session is open. Attach and the session events
 * lead to Follow or Unfollow, which register this object as observer of the edited workspace and
 * take it off again. OnBeforeInsert then looks up the identifier field with IdField and fills a
 * Null one from NextId, which draws on the reserved block per class in m_blocks. Those blocks do
 * not outlast the observation, since Unfollow clears them.
 */
#include "platform/outside/FirstStoreIds.h"

#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/outside/UniqueIdMgr.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform::outside
{

namespace
{

constexpr const char* kIdField = "NerinID";

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The identifier field of a row's class: by name first, else by alias; -1 when it has none.
int IdField(const gdb::Fields& fields)
{
    int index = fields.FindField(kIdField);
    if (index < 0)
        index = fields.FindFieldByAliasName(kIdField);
    if (index < 0)
        return -1;
    // A field found by name but of another type gives -1; the alias is not tried in that case.
    const gdb::FieldType type = fields[index].type;
    const bool holdsAnId = type == gdb::FieldType::SmallInteger ||
                           type == gdb::FieldType::Integer || type == gdb::FieldType::Single ||
                           type == gdb::FieldType::Double || type == gdb::FieldType::String;
    return holdsAnId ? index : -1;
}

} // namespace

FirstStoreIds::FirstStoreIds(const UniqueIdMgr& manager) : m_manager(manager) {}

// The workspace was handed a plain reference to this object, so the registration has to go before
// the object does.
FirstStoreIds::~FirstStoreIds() { Detach(); }

void FirstStoreIds::Attach(const std::shared_ptr<host::Editor>& editor)
{
    Detach();
    if (!editor)
        return;
    m_editor = editor;
    // The editor keeps its listeners weakly; the manager keeps this object alive.
    editor->Connect(shared_from_this());
    if (editor->GetEditState() == host::EditState::Editing)
        Follow(editor->EditWorkspace());
}

void FirstStoreIds::Detach() noexcept
{
    Unfollow();
    m_editor.reset();
}

void FirstStoreIds::OnStartEditing()
{
    if (const auto editor = m_editor.lock())
        Follow(editor->EditWorkspace());
}

void FirstStoreIds::OnManagerSwitched()
{
    const auto editor = m_editor.lock();
    if (m_manager.Disabled() || !editor || editor->GetEditState() != host::EditState::Editing)
        Unfollow();
    else
        Follow(editor->EditWorkspace());
}

void FirstStoreIds::OnStopEditing(bool /*save*/) { Unfollow(); }

void FirstStoreIds::Follow(const std::shared_ptr<gdb::Workspace>& workspace)
{
    // Leaving first keeps the object from registering twice when two events in a row lead here,
    // and drops blocks reserved under the former workspace.
    Unfollow();
    if (m_manager.Disabled())
        return;
    m_workspace = workspace;
    if (m_workspace)
        m_workspace->AddRowObserver(*this, true);
}

void FirstStoreIds::Unfollow() noexcept
{
    if (m_workspace)
        m_workspace->RemoveRowObserver(*this);
    m_workspace.reset();
    m_blocks.clear();
}

void FirstStoreIds::OnBeforeInsert(const std::string& tableName, gdb::Row& row)
{
    if (m_manager.Disabled() || !m_workspace)
        return;
    // Only the writes of the editor's session: a session ended on the workspace itself, behind
    // the editor's back, numbers nothing any more.
    const auto editor = m_editor.lock();
    if (!editor || editor->EditWorkspace() != m_workspace || !m_workspace->IsBeingEdited())
        return;
    const int index = IdField(row.GetFields());
    // A value already set is kept, and no identifier is drawn for it.
    if (index < 0 || !row.Value(index).IsNull())
        return;
    row.SetValue(index, com::Variant(NextId(tableName, row)));
}

double FirstStoreIds::NextId(const std::string& tableName, const gdb::Row& row)
{
    Block& block = m_blocks[Upper(tableName)];
    // A new Block has next 0 and last -1, so the first call reserves. Sizes then double: 1, 2, 4,
    // up to 1024. A block of four from 5 to 8 gives 5, 6, 7 and 8; the next call finds 9 > 8 and
    // reserves eight.
    if (block.next > block.last) {
        const std::int32_t size = std::clamp(block.size * 2, 1, kMostPerBlock);
        std::vector<double> ids;
        m_manager.UniqueIdServer()->GetUniqueIds(tableName, row.GetTable(), size, ids);
        // Tested before the block is replaced: after a throw it is still spent, and the next
        // insert asks for the same size again.
        if (ids.size() != static_cast<std::size_t>(size))
            throw platform::Error(errors::kGeneric, UniqueIdMgr::kProgId,
                                  "The identifier generator gave no block of " +
                                      std::to_string(size) + " for \"" + tableName + "\".");
        block = {ids.front(), ids.back(), size};
    }
    return block.next++;
}

} // namespace platform::outside
