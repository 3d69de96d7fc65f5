#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace framework
{
class QvLayer;
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::gdb
{
class Table;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
class Editor;
}
namespace platform::outside
{
class UniqueIdMgr;
}

namespace exchange
{

class Shuttleway;

/// What the cross-reference and the identifier update share: the layer definitions resolved
/// against the workspace and the map, one editor session with the identifier manager switched
/// off, progress with Esc, and the end that saves or discards the session.
class IdentifierRun
{
  public:
    IdentifierRun(Shuttleway& engine, std::shared_ptr<framework::QvProgWorkMgr> manager);
    ~IdentifierRun();
    IdentifierRun(const IdentifierRun&) = delete;
    IdentifierRun& operator=(const IdentifierRun&) = delete;

    /// A definition's dataset, opened through the workspace the session edits.
    struct Dataset {
        std::shared_ptr<framework::QvLayer> definition;
        std::shared_ptr<platform::gdb::Table> table;
    };

    /// Each definition by its Name: a map layer, a class (a new layer on it, added to the focus
    /// map when bAddClasses), a map table, or a table of the workspace (added to the map).
    std::vector<Dataset> ResolveLayers(framework::QvLayers& layers,
                                       const std::shared_ptr<platform::gdb::Workspace>& workspace,
                                       bool bAddClasses);
    /// The cross-reference table of the definition, in the map's stand-alone tables.
    std::shared_ptr<platform::gdb::Table>
    CrossReferenceTable(framework::QvLayer& definition,
                        const std::shared_ptr<platform::gdb::Workspace>& workspace);
    /// The positions of <UID> and <UID>ORG in the cross-reference table; false, after saying
    /// which are missing, when either is.
    bool CrossReferenceFields(const platform::gdb::Table* table, int& newIndex, int& oldIndex);
    void StartEditing(const std::shared_ptr<platform::gdb::Workspace>& workspace);
    /// Every thousandth row shows the status text (made only then), lets events run and asks
    /// for Esc (false).
    bool Progress(std::int64_t number, const std::function<std::string()>& text);
    /// Saves the session and switches the manager on again.
    void Finish();
    /// Discards the session, switches the manager on again and gives the result back.
    std::int16_t NotDone(std::int16_t result, bool cancelled = false);

  private:
    Shuttleway& m_engine;
    std::shared_ptr<framework::QvProgWorkMgr> m_manager;
    std::shared_ptr<platform::host::Editor> m_editor;
    std::shared_ptr<platform::outside::UniqueIdMgr> m_idManager;
    std::shared_ptr<platform::gdb::Workspace> m_workspace;
    bool m_editing = false;
};

/// The subfields naming a table's fields by index, so a search reads only those (and the
/// object id) instead of whole rows and shapes.
std::string SubFieldsOf(const platform::gdb::Table& table, const std::vector<int>& indexes);

} // namespace exchange
