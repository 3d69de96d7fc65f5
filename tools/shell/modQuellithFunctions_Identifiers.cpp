// Identifier and feature-writing procedures.
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "platform/com/ClassId.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"

#include <map>

namespace tools::shell::modQuellithFunctions
{

namespace gdb = platform::gdb;
using platform::com::Variant;

namespace
{

/// The progress bar, wait cursor and status text of a writing procedure; hidden again when the
/// procedure leaves, whichever way.
class Progress
{
  public:
    // A null application is accepted: the methods below then do nothing and Continue answers true,
    // so the writing procedures also run without a host.
    explicit Progress(platform::host::Application* app) : m_app(app)
    {
        if (m_app)
            m_app->GetStatusBar().Progressor().Show();
    }
    ~Progress()
    {
        if (m_app)
            m_app->GetStatusBar().Progressor().Hide();
    }
    // A copy would hide the bar when it goes out of scope, while the procedure that shows it is
    // still running.
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A count of zero or less leaves the bar as it was, so an empty class sets no range. Otherwise
    // one Step stands for one row: three rows give a range from 0 to 3.
    void Range(std::int64_t count)
    {
        if (!m_app || count <= 0)
            return;
        auto& progressor = m_app->GetStatusBar().Progressor();
        progressor.SetMinRange(0);
        progressor.SetMaxRange(static_cast<int>(count));
        progressor.SetStepValue(1);
        progressor.SetPosition(0);
    }
    void Message(std::string text)
    {
        if (m_app)
            m_app->GetStatusBar().Progressor().SetMessage(std::move(text));
    }
    void Step()
    {
        if (m_app)
            m_app->GetStatusBar().Progressor().Step();
    }
    void Busy(const std::string& status)
    {
        if (!m_app)
            return;
        m_app->GetMouseCursor().SetCursor(2);
        m_app->GetStatusBar().SetMessage(0, status);
    }
    /// False once Esc was pressed.
    bool Continue() { return !m_app || m_app->GetCancelTracker().Continue(); }

  private:
    // Not owned and possibly null; the application must outlive this object, whose destructor
    // still reaches for the status bar.
    platform::host::Application* m_app;
};

// Leaves the row loop by an exception, so the edit scope is destroyed without Commit and the rows
// written so far do not stay. The procedure's own catch block then turns the exception into the
// returned number.
[[noreturn]] void RaiseCancelled(const char* source)
{
    Quellith9Context::Instance().RaiseFrameworkError(modConst::kErrCancelled, source,
                                                     std::string(modConst::kMsgCancelledByUser));
}

// Callers may use the result without a null check, because a definition without a table ends here
// in an exception.
std::shared_ptr<gdb::Table> TableOf(framework::QvLayer& layer)
{
    auto table = Quellith9Context::Instance().Utils().TableOfDefinition(layer);
    if (!table)
        throw platform::Error(platform::errors::kNotFound, "modQuellithFunctions",
                              "The layer " + layer.Name() + " has no feature class.");
    return table;
}

/// The definition of a field tag: the layer definition's own, else a new one created in the
/// class through the required-fields check.
std::shared_ptr<framework::QvField> FieldDefinition(platform::host::Application* app,
                                                    framework::QvLayer& layer, std::string_view tag,
                                                    std::string_view name, std::int32_t fieldType,
                                                    bool preferOwn)
{
    // The layer's own definition is returned as it stands, without a look at the class. The class
    // may therefore lack that field; callers check with FindField and, where they want it created,
    // call again with preferOwn false.
    if (preferOwn && layer.Fields())
        if (auto own = layer.Fields()->GetQvFieldByTagName(tag))
            return own;
    // The new definition is put alone into a collection, so the check deals with this one field
    // and no other field of the layer. Neither its result nor the message is passed on: callers
    // learn from FindField whether the field is there.
    auto created = framework::QvFields::Create(tag, framework::E_CheckOrCreate, fieldType, name,
                                               name, 8, 0, name, 0);
    framework::QvFields fields;
    fields.Add(created, created->Name());
    std::string message;
    Quellith9Context::Instance().Utils().AllFieldsOk(app, layer, fields, nullptr, message);
    return created;
}

// Does nothing for a table without a workspace or one already registered, so a repeated run does
// not register twice. Both callers run it before they open their edit scope.
void RegisterVersioned(gdb::Table& table)
{
    // Only multi-user databases keep the registration; files have nothing to register.
    auto workspace = table.GetWorkspace();
    if (workspace && workspace->Kind() == gdb::WorkspaceKind::MultiUserDatabase &&
        !workspace->IsRegisteredAsVersioned(table.Name()))
        workspace->RegisterAsVersioned(table.Name(), true);
}

} // namespace

HeldIdentifierManager::HeldIdentifierManager(platform::host::Application* pApp)
{
    // The running host's manager is preferred and is switched off for as long as this object
    // lives. Without an application, or when the host has no such manager, the object creates one
    // of its own, so m_manager is set either way before Reserve uses it.
    if (pApp)
        m_manager = platform::outside::FindUniqueIdMgr(*pApp, modConst::kUniqueIdMgrProgId);
    if (m_manager)
        m_manager->SetDisabled(true);
    else
        m_manager = platform::com::CreateObjectAs<platform::outside::UniqueIdMgr>(
            modConst::kUniqueIdMgrProgId);
}

// Runs on an exception as well, so a failed assignment does not leave the host's manager switched
// off.
HeldIdentifierManager::~HeldIdentifierManager()
{
    if (m_manager)
        m_manager->SetDisabled(false);
}

// Returns the identifiers in the order in which the rows will take them. The length of the block
// is not compared with count here; PopulateNerinIDGridID checks it row by row.
std::vector<double> HeldIdentifierManager::Reserve(const std::string& layerName,
                                                   const std::shared_ptr<gdb::Table>& table,
                                                   std::int32_t count)
{
    std::vector<double> ids;
    // An empty class needs no identifiers, and a block of none is no block.
    if (count > 0)
        m_manager->UniqueIdServer()->GetUniqueIds(layerName, table, count, ids);
    return ids;
}

// Reserves one identifier per existing row and hands the block to PopulateNerinIDGridID. That
// procedure traps its own failures, so the catch block here serves the manager, the row count and
// the reservation.
std::int32_t AssignNerinIDGridID(platform::host::Application* pApp, framework::QvLayer& pQvLayer,
                                 std::shared_ptr<gdb::Table>& pFeatureClass,
                                 const std::string& sGridField)
{
    try {
        // Declared first so that it outlives the whole write: the manager is switched on again
        // after the rows are committed or dropped.
        HeldIdentifierManager manager(pApp);
        auto count = static_cast<std::int32_t>(pFeatureClass->RowCount());
        // Reserving comes before the fields are created, so a generator that fails leaves the
        // class without a new NerinID field.
        const std::vector<double> ids = manager.Reserve(pQvLayer.Name(), pFeatureClass, count);
        return PopulateNerinIDGridID(pApp, pQvLayer, sGridField, ids, count, pFeatureClass);
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

// Writes one identifier per row and, if a grid field is named, copies its value into the GridID
// field. On entry lCount is the range of the progress bar; after the row loop has begun it is the
// number of rows written. dIds needs at least as many entries as the table has rows, and surplus
// ones are ignored. The result is 0 or an error number; exceptions do not leave the procedure.
std::int32_t PopulateNerinIDGridID(platform::host::Application* pApp, framework::QvLayer& pQvLayer,
                                   const std::string& sGridField, const std::vector<double>& dIds,
                                   std::int32_t& lCount, std::shared_ptr<gdb::Table> pTable)
{
    constexpr const char* kSource = "PopulateNerinIDGridID";
    // Cleared on entry so that an error kept from an earlier call is not taken for one of this
    // run.
    Quellith9Context::Instance().lastFrameworkError.reset();
    try {
        // A table handed in takes precedence over the definition's; TableOf is asked only when
        // pTable is null.
        auto table = pTable ? pTable : TableOf(pQvLayer);
        Progress progress(pApp);
        progress.Range(lCount);
        progress.Message("Assigning NerinID and GridID for  " + table->AliasName());
        progress.Busy("Assigning NerinID and GridID ..");

        auto idDefinition = FieldDefinition(pApp, pQvLayer, modConst::kFldNERINID,
                                            modConst::kFldNameNerinID, 1, true);
        int sourceIndex = -1;
        int targetIndex = -1;
        // With an empty grid field both indexes stay -1: no GridID field is looked for or created,
        // and the loop writes identifiers alone.
        if (!sGridField.empty()) {
            auto gridDefinition = FieldDefinition(pApp, pQvLayer, modConst::kFldGRIDID,
                                                  modConst::kFldNameGridID, 1, true);
            // The layer's own definition can name a field the class does not have. The second
            // call, with preferOwn false, then creates the field under its standard name.
            if (table->FindField(gridDefinition->Name()) < 0)
                gridDefinition = FieldDefinition(pApp, pQvLayer, modConst::kFldGRIDID,
                                                 modConst::kFldNameGridID, 1, false);
            // A source field that is not found gives -1 and is no error here: the loop's test
            // fails for it, and the rows get their identifier but no grid value.
            sourceIndex = table->FindField(sGridField);
            targetIndex = table->FindField(gridDefinition->Name());
            // Leaves before the edit scope is opened, so no row has been touched; the Progress
            // destructor still hides the bar.
            if (targetIndex < 0) {
                platform::ui::MsgBox(gridDefinition->Name() + " could not be found",
                                     platform::ui::kOkOnly, "Populate NerinID and GridID");
                return modConst::kErrGeneralFailure;
            }
        }
        // The same two steps as for GridID, but a field still missing after the second one is
        // raised as an error instead of shown in a message.
        if (table->FindField(idDefinition->Name()) < 0) {
            idDefinition = FieldDefinition(pApp, pQvLayer, modConst::kFldNERINID,
                                           modConst::kFldNameNerinID, 1, false);
            if (table->FindField(idDefinition->Name()) < 0)
                Quellith9Context::Instance().RaiseFrameworkError(
                    modConst::kErrIncorrectFieldDefinition, kSource,
                    "The field " + idDefinition->Name() + " could not be created in " +
                        table->Name() + ".");
        }
        // Looked up only now, because the field may have just been created by the call above.
        const int idIndex = table->FindField(idDefinition->Name());
        RegisterVersioned(*table);

        // Opened after the fields and the registration are in place, so the scope covers the row
        // values alone. It is declared before the cursor, so on an exception the cursor is
        // released first and the scope then ends without a commit.
        WorkspaceEditScope edit(table->GetWorkspace());
        auto cursor = table->Update(nullptr, false);
        // From here on lCount is both the index into dIds and the number of rows done, so it has
        // to start at zero whatever the caller passed.
        lCount = 0;
        while (auto row = cursor->NextRow()) {
            // Asked before the row is changed. Esc on the third row, for instance, also drops the
            // two rows already updated, because Commit is not reached.
            if (!progress.Continue())
                RaiseCancelled(kSource);
            // The block can be shorter than the class. With two identifiers and three rows, lCount
            // is 2 at the third row, 2 >= 2 holds, and the exception drops the first two writes
            // too.
            if (static_cast<std::size_t>(lCount) >= dIds.size())
                throw platform::Error(platform::errors::kInvalidArgument, kSource,
                                      "The identifier block for " + table->Name() +
                                          " holds fewer identifiers than the class has features.");
            row->SetValue(idIndex, Variant(dIds[static_cast<std::size_t>(lCount)]));
            // The grid value is copied only from a field after the first position.
            if (sourceIndex > 0)
                row->SetValue(targetIndex, row->Value(sourceIndex));
            cursor->UpdateRow(*row);
            progress.Step();
            ++lCount;
            progress.Message("Assigning NerinID and GridID " + std::to_string(lCount) +
                             ".. Hit Esc to Cancel");
        }
        // The cursor would otherwise live to the end of the block and still be open on the table
        // during the commit.
        cursor.reset();
        edit.Commit("NerinIDGridID");
        return 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

// Keeps one line per grid value and deletes the others. The first phase only reads and collects
// object ids, the second deletes them in one operation, so Esc during the pass leaves the class as
// it was.
std::int32_t CleanUpStreamFeatures(platform::host::Application* pApp, gdb::FeatureClass& pLineClass,
                                   const std::string& sGridField)
{
    constexpr const char* kSource = "CleanUpStreamFeatures";
    Quellith9Context::Instance().lastFrameworkError.reset();
    try {
        Progress progress(pApp);
        progress.Range(pLineClass.RowCount());
        progress.Message("Cleaning stream features");
        progress.Busy("Cleaning stream features ..");
        const int gridIndex = pLineClass.FindField(sGridField);
        if (gridIndex < 0) {
            platform::ui::MsgBox(sGridField + " could not be found", platform::ui::kOkOnly,
                                 "Cleaning stream features");
            return modConst::kErrGeneralFailure;
        }
        // One pass in storage order finds, per grid value, the first of the longest lines: the
        // same survivor the comparison feature by feature keeps, without a query per feature.
        struct Best {
            // Kept beside the length because a line that is the best so far may be beaten later
            // and must then be added to the losers.
            std::int64_t oid;
            double length;
        };
        std::map<std::int32_t, Best> best;
        std::vector<std::int64_t> losers;
        auto cursor = pLineClass.Search(nullptr, false);
        std::int64_t visited = 0;
        while (auto row = cursor->NextRow()) {
            if (!progress.Continue())
                RaiseCancelled(kSource);
            const std::int32_t value = row->Value(gridIndex).ToLong();
            const double length = row->Shape().Length();
            auto [entry, inserted] = best.try_emplace(value, Best{row->OID(), length});
            if (!inserted) {
                if (length > entry->second.length) {
                    losers.push_back(entry->second.oid);
                    entry->second = Best{row->OID(), length};
                } else {
                    losers.push_back(row->OID());
                }
            }
            progress.Step();
            ++visited;
            progress.Message("Cleaning stream features " + std::to_string(visited) +
                             ".. Hit Esc to Cancel");
        }
        // The reading cursor is closed before rows of the same class are deleted.
        cursor.reset();
        // With no duplicates no edit scope is opened, so the workspace gets no empty operation.
        if (!losers.empty()) {
            WorkspaceEditScope edit(pLineClass.GetWorkspace());
            std::vector<Variant> ids;
            ids.reserve(losers.size());
            // Object ids travel as doubles, which hold whole numbers exactly up to 2 to the power
            // of 53.
            for (std::int64_t oid : losers)
                ids.emplace_back(static_cast<double>(oid));
            const auto filter =
                gdb::QueryFilter::Where(gdb::Where::In(pLineClass.OIDFieldName(), ids));
            pLineClass.DeleteRows(&filter);
            edit.Commit("CleanUpStream");
        }
        return 0;
    } catch (...) {
        // The field was cleared on entry, so a value here stems from this run. It is read before
        // the error is trapped below, and the message box appears only when it was empty.
        const bool raisedByLibrary = Quellith9Context::Instance().lastFrameworkError != nullptr;
        const auto trapped =
            framework::common::ErrorHandling::TrappedError(std::current_exception(), kSource);
        const std::int32_t number = TrappedNumber(std::current_exception());
        if (!raisedByLibrary)
            platform::ui::MsgBox(std::to_string(number) + ", " + trapped.Description(),
                                 platform::ui::kOkOnly, kSource);
        return number;
    }
}

// Appends the shapes of the source to the layer's class, plus the grid value if a field is named;
// other source attributes are not carried over. Whether the target is empty is not checked.
std::int32_t CopyFeaturesToEmptyFeatureClass(platform::host::Application* pApp,
                                             framework::QvLayer& pQvLayer,
                                             gdb::FeatureClass& pSource,
                                             const std::string& sGridField)
{
    constexpr const char* kSource = "CopyFeaturesToEmptyFeatureClass";
    Quellith9Context::Instance().lastFrameworkError.reset();
    try {
        auto target = TableOf(pQvLayer);
        RegisterVersioned(*target);
        int sourceIndex = -1;
        int targetIndex = -1;
        if (!sGridField.empty()) {
            // Asks for field type 3, where PopulateNerinIDGridID asks for 1, so a GridID field
            // created here is of type double.
            auto gridDefinition = FieldDefinition(pApp, pQvLayer, modConst::kFldGRIDID,
                                                  modConst::kFldNameGridID, 3, true);
            sourceIndex = pSource.FindField(sGridField);
            targetIndex = target->FindField(gridDefinition->Name());
            // Unlike in PopulateNerinIDGridID, a missing source field is an error here. It is
            // raised before the edit scope opens, so nothing has been inserted.
            if (sourceIndex < 0 || targetIndex < 0)
                Quellith9Context::Instance().RaiseFrameworkError(
                    modConst::kErrIncorrectFieldDefinition, kSource,
                    "The field " + sGridField + " or " + gridDefinition->Name() +
                        " could not be found.");
        }
        WorkspaceEditScope edit(target->GetWorkspace());
        Progress progress(pApp);
        const std::int64_t count = pSource.RowCount();
        // An empty source leaves the bar without a range; the loop then runs zero times and the
        // procedure still commits and returns 0.
        if (count > 0) {
            progress.Range(count);
            progress.Message("Copying features..");
        }
        auto cursor = pSource.Search(nullptr, false);
        auto insert = target->Insert(true);
        std::int64_t copied = 0;
        while (auto row = cursor->NextRow()) {
            if (!progress.Continue())
                RaiseCancelled(kSource);
            auto feature = insert->CreateRowBuffer();
            feature->SetShape(row->Shape());
            // The index is -1 when no grid field was named; otherwise both indexes were checked
            // above.
            if (sourceIndex >= 0)
                feature->SetValue(targetIndex, row->Value(sourceIndex));
            insert->InsertRow(*feature);
            progress.Step();
            ++copied;
            progress.Message("Copying features " + std::to_string(copied) + ".. Hit Esc to Cancel");
        }
        // Rows still held by the insert cursor have to reach the table before Commit closes the
        // operation.
        insert->Flush();
        insert.reset();
        cursor.reset();
        edit.Commit("Copy Features");
        return 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

// Throws for a layer of another kind or one without a dataset name, so the result needs no check
// for those cases. The workspace is looked up through Workspace::Open on each call, which matters
// to callers that walk through a whole map.
std::shared_ptr<gdb::FeatureClass> FeatureClassOfLayer(const platform::host::Layer& layer)
{
    if (layer.Kind() != platform::host::LayerKind::Feature || layer.Source().dataset.empty())
        throw platform::Error(platform::errors::kInvalidArgument, "modQuellithFunctions",
                              "The layer " + layer.Name() + " is not a feature layer.");
    return gdb::Workspace::Open(layer.Source().workspace)->OpenFeatureClass(layer.Source().dataset);
}

// Opens a cursor over the selected features, or over the whole class when nothing is selected. The
// kind of cursor differs: an update cursor for all rows, a search cursor for a selection, so a
// caller that writes has to look at GetKind. pSelection is filled only in the second case and
// otherwise keeps what the caller passed in.
std::int32_t GetSelectionOrAllCursor(const platform::host::Layer& pFeatureLayer,
                                     std::unique_ptr<gdb::Cursor>& pCursor, std::int32_t& lCount,
                                     std::vector<std::int64_t>& pSelection)
{
    try {
        auto featureClass = FeatureClassOfLayer(pFeatureLayer);
        const auto& selection = pFeatureLayer.Selection();
        if (selection.empty()) {
            pCursor = featureClass->Update(nullptr, false);
            lCount = static_cast<std::int32_t>(featureClass->RowCount());
        } else {
            std::vector<Variant> ids;
            for (std::int64_t oid : selection)
                ids.emplace_back(static_cast<double>(oid));
            const auto filter =
                gdb::QueryFilter::Where(gdb::Where::In(featureClass->OIDFieldName(), ids));
            pCursor = featureClass->Search(&filter, false);
            // Only the selected features that still exist count.
            lCount = static_cast<std::int32_t>(featureClass->RowCount(&filter));
            pSelection = selection;
        }
        // No rows counts as a failure, although pCursor has been set by then.
        return lCount == 0 ? modConst::kErrGeneralFailure : 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

// Turns a failed open into a null pointer, so callers can use it to ask whether a table exists.
// Exceptions not derived from std::exception still pass through.
std::shared_ptr<gdb::Table> OpenTableByName(gdb::Workspace& pWorkspace,
                                            const std::string& sTableName)
{
    try {
        return pWorkspace.OpenTable(sTableName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace tools::shell::modQuellithFunctions
