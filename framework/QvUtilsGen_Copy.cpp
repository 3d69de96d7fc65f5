/*
 * Copies feature classes and tables between workspaces, with or without their rows, and removes
 * rows or whole datasets. The full feature copy settles the target workspace and feature dataset,
 * opens an edit operation, deals with a class already bearing the name, makes a new one if needed
 * and then writes row by row through a field mapping fixed beforehand. The schema copies make a
 * class without rows, and the table copy adds rows only when told to. Errors during the work come
 * back as null, 0, -1 or false, some of them after a message box or a log line, so callers have to
 * test results rather than catch exceptions.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvUtilsGen.h"
#include "framework/TrnField.h"
#include "framework/TrnFields.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"

#include <optional>

namespace framework
{

namespace
{

namespace gdb = platform::gdb;
namespace ui = platform::ui;
using platform::com::Variant;

constexpr const char* kTitle = "Corelane";

// Shows a message box and returns the button chosen. If the box itself throws, the result is
// kCancel, which the overwrite question in CopyFeatureClassWithData takes as a stop, so an
// existing class is not deleted where no box can be shown.
int Ask(const std::string& text, int style = ui::kOkOnly)
{
    try {
        return ui::MsgBox(text, style, kTitle);
    } catch (const std::exception&) {
        return ui::kCancel; // a question nobody can answer stops the caller
    }
}

// Gives messages one shape, number first: a platform error numbered 5 reads "5, description", and
// any other exception, which has no number, reads "0, " followed by what().
std::string ErrorText(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const platform::Error*>(&e))
        return std::to_string(error->Number()) + ", " + error->Description();
    return std::string("0, ") + e.what();
}

// The field list without the definitions' fields; each definition learns where its field was.
gdb::Fields WithoutFields(gdb::Fields fields, QvFields* excluded)
{
    if (!excluded || excluded->Count() == 0)
        return fields;
    for (const auto& definition : *excluded) {
        if (!definition)
            continue;
        // The search runs on the list as already shortened, so the index recorded does not count
        // fields removed earlier in the loop. With fields A, B, C, D and definitions for B and
        // then D, B gets 1 and D gets 2, although D began at 3. A definition without a matching
        // field gets the negative result, and nothing is deleted for it.
        const int index = fields.FindField(definition->Name());
        definition->Setindex(index);
        if (index >= 0)
            fields.Delete(fields[index].name);
    }
    return fields;
}

// Tells which source fields the feature copy leaves out of its mapping. ID and geometry are known
// by type, the two shape measures only by name, compared in upper case so that "Shape_Area"
// matches as well. The shape itself travels through SetShape in the copy loop.
bool NeverMapped(const gdb::Field& field)
{
    const std::string upper = modUtils::UCase(field.name);
    return field.type == gdb::FieldType::Geometry || field.type == gdb::FieldType::OID ||
           upper == "SHAPE_LENGTH" || upper == "SHAPE_AREA";
}

bool IsRemote(const gdb::Workspace& workspace)
{
    return workspace.Kind() == gdb::WorkspaceKind::MultiUserDatabase;
}

// The editing a copy works in: an operation inside the user's session, or a session of its own
// with one operation. Ends saving, or undoes only what it opened.
class CopyEditing
{
  public:
    // Opens only what is needed and records it in the two flags. For a null workspace or a
    // shapefile folder it opens nothing, and Finish and Undo then have nothing to do. In a
    // workspace already being edited it opens just an operation, whatever wantSession says.
    // Otherwise wantSession decides between a session with an operation and nothing at all.
    CopyEditing(std::shared_ptr<gdb::Workspace> workspace, bool wantSession)
        : m_workspace(std::move(workspace))
    {
        if (!m_workspace || m_workspace->Kind() == gdb::WorkspaceKind::ShapefileFolder)
            return;
        if (!m_workspace->IsBeingEdited()) {
            if (!wantSession)
                return;
            m_workspace->StartEditing(false);
            m_ownSession = true;
        }
        // A session is open here in both cases, the user's or the one just started, and the
        // operation goes inside it.
        m_workspace->StartEditOperation();
        m_ownOperation = true;
    }
    // Leaving the scope without Finish, as an exception does, rolls back. After Finish both flags
    // are false and nothing happens here.
    ~CopyEditing()
    {
        try {
            Undo();
        } catch (const std::exception&) {
            // a destructor never throws; the store keeps what it had
        }
    }
    // Closes the operation before the session that contains it. Each flag is cleared only after
    // its closing call has returned, so if StopEditOperation throws, the destructor still finds
    // the flag set and aborts. The questions to the workspace skip a level that has been closed by
    // other means.
    void Finish(const std::string& operationName)
    {
        if (m_ownOperation && m_workspace->IsInEditOperation())
            m_workspace->StopEditOperation(operationName);
        m_ownOperation = false;
        if (m_ownSession && m_workspace->IsBeingEdited())
            m_workspace->StopEditing(true);
        m_ownSession = false;
    }
    // Runs in the same order as Finish but discards. A session the user opened stays open, because
    // m_ownSession is set only where the constructor started one. Calling this twice does no harm,
    // since the first call clears the flags.
    void Undo()
    {
        if (m_ownOperation && m_workspace->IsInEditOperation())
            m_workspace->AbortEditOperation();
        m_ownOperation = false;
        if (m_ownSession && m_workspace->IsBeingEdited())
            m_workspace->StopEditing(false);
        m_ownSession = false;
    }

  private:
    // Shared ownership keeps the workspace alive until the destructor has closed the editing.
    std::shared_ptr<gdb::Workspace> m_workspace;
    bool m_ownSession = false;
    bool m_ownOperation = false;
};

} // namespace

QvUtilsGen::FeatureClassPtr
QvUtilsGen::CopyFeatureClass2Dataset(const FeatureDatasetRef& pFeatureDatasetTarget,
                                     const platform::gdb::FeatureClass& pFeatureClassSource,
                                     std::string& TargetName, QvFields* pExcludedFields) const
{
    // TargetName works both ways: an empty one is filled through GetLastName and handed back to
    // the caller. An error is shown here and becomes null, so the feature copy that calls this has
    // to test the result.
    try {
        if (TargetName.empty())
            TargetName = GetLastName(pFeatureClassSource.Name());
        std::optional<gdb::Fields> fields =
            WithoutFields(pFeatureClassSource.GetFields(), pExcludedFields);
        std::int32_t featureType = static_cast<std::int32_t>(pFeatureClassSource.GetFeatureType());
        std::int32_t geometryType = static_cast<std::int32_t>(pFeatureClassSource.ShapeType());
        std::string classId;
        return CreateDatasetFeatureClass(&pFeatureDatasetTarget, TargetName, featureType,
                                         geometryType, fields, classId, "OID", "Shape");
    } catch (const std::exception& e) {
        Ask("from copyfeatureclass: " + ErrorText(e));
        return nullptr;
    }
}

QvUtilsGen::FeatureClassPtr
QvUtilsGen::CopyFeatureClass2Workspace(const WorkspacePtr& pWorkSpace,
                                       const platform::gdb::FeatureClass& pFeatureClassSource,
                                       std::string& TargetName) const
{
    try {
        // The name is filled in before the workspace is checked, so the caller receives it even
        // when null is returned.
        if (TargetName.empty())
            TargetName = pFeatureClassSource.AliasName();
        if (!pWorkSpace)
            return nullptr;
        const bool geodatabase = pWorkSpace->Kind() != gdb::WorkspaceKind::ShapefileFolder;
        return pWorkSpace->CreateFeatureClass(TargetName, pFeatureClassSource.GetFields(),
                                              pFeatureClassSource.GetFeatureType(), "",
                                              geodatabase ? TargetName : "");
    } catch (const std::exception&) {
        modUtils::ShowErrorMsg("CopyFeatureClass2workspace");
        return nullptr;
    }
}

std::int32_t QvUtilsGen::CopyFeatureClassWithData(
    const platform::host::Application* pApp, const FeatureClassPtr& pSourceFeatureClass,
    std::string_view TargetDataSetName, std::string& TargetFeatureClassName,
    WorkspacePtr& pTargetWorkSpace, std::int32_t UseExistingLayer, QvFields* pExcludedFields) const
{
    // The result is the number of features stored; 0 covers a refusal, a failure and an empty
    // source alike. An empty class name and a null workspace are replaced by the source's alias
    // and workspace and written back to the caller. UseExistingLayer matters only if the class is
    // found: 0 asks before deleting it, 1 appends to it, 2 empties it first. Without pApp the edit
    // state is not checked and no progress is shown.
    if (!pSourceFeatureClass)
        return 0;
    if (pApp && !ChkEditState(pApp))
        return 0;
    // The application arrives const, but its progress bar has to be changed, hence the cast. A
    // null progress means no display, and each use below tests for it.
    platform::host::StepProgressor* progress =
        pApp ? &const_cast<platform::host::Application*>(pApp)->GetStatusBar().Progressor()
             : nullptr;
    // Declared outside the try so that the handler can reset it: features counted before an error
    // are not part of the result.
    std::int32_t stored = 0;
    try {
        const gdb::FeatureClass& source = *pSourceFeatureClass;
        if (TargetFeatureClassName.empty())
            TargetFeatureClassName = source.AliasName();
        if (!pTargetWorkSpace)
            pTargetWorkSpace = source.GetWorkspace();
        const WorkspacePtr target = pTargetWorkSpace;

        // Stays unset for an empty dataset name, which sends the creation below to the workspace
        // root. A missing dataset is made with the source's spatial reference. All this happens
        // before the editing opens, so neither the dataset nor its registration belongs to the
        // operation that CopyEditing undoes.
        std::optional<FeatureDatasetRef> dataset;
        if (!TargetDataSetName.empty()) {
            if (target->Exists(TargetDataSetName, gdb::DatasetType::FeatureDataset))
                dataset = FeatureDatasetRef{target, std::string(TargetDataSetName)};
            else
                dataset =
                    CreateDataset(TargetDataSetName, target, source.GetSpatialReference().get());
        }
        if (dataset)
            Try2RegisterAsVersioned(*dataset, true);
        // The whole copy is one transaction of the geodatabase (the user's open session keeps
        // running around it), so a failure leaves no half-made target behind.
        CopyEditing editing(target, true);

        WorkspacePtr lookIn = target;
        // The cast gives null both when nothing is found and when what is found is no feature
        // class.
        FeatureClassPtr targetClass = std::dynamic_pointer_cast<gdb::FeatureClass>(GetDatasetByName(
            pApp ? pApp->hWnd() : 0, "", TargetDataSetName, TargetFeatureClassName, 5, lookIn));
        if (targetClass) {
            if (UseExistingLayer == 0) {
                // No and Cancel both keep the class; only No is followed by a notice. Nothing has
                // been changed up to this question, so Finish on these two paths merely closes
                // what the constructor opened.
                const int answer = Ask(TargetFeatureClassName + " already exist.\r\n" +
                                           "Would you like to remove the layer ? ",
                                       ui::kYesNoCancel);
                if (answer == ui::kNo) {
                    Ask("Can't overwrite the layer. Operation Cancelled.");
                    editing.Finish("Copy stopped due to error. 0, ");
                    return 0;
                }
                if (answer != ui::kYes) {
                    editing.Finish("Copy stopped due to error. 0, ");
                    return 0;
                }
                if (!DeleteDataset(targetClass)) {
                    Ask("Cannot delete the dataset: " + TargetFeatureClassName);
                    editing.Finish("Copy stopped due to error. 0, ");
                    return 0;
                }
                // A null class is what makes the creation step below run.
                targetClass.reset();
            } else if (UseExistingLayer == 2) {
                // The class and its fields stay and only the rows go. Where the workspace has an
                // edit operation open, this is part of it, so a later error brings the old rows
                // back.
                targetClass->DeleteRows();
            } else if (UseExistingLayer != 1) {
                targetClass.reset(); // a class of that name is attempted and refused below
            }
        }

        const std::int64_t sourceCount = source.RowCount();
        if (progress) {
            progress->Show();
            if (sourceCount >= 1) {
                progress->SetMinRange(0);
                progress->SetMaxRange(static_cast<int>(sourceCount));
                progress->SetStepValue(1);
                progress->SetPosition(0);
                progress->SetMessage("Copy features.");
            } else {
                // An empty source is no error: after the notice the target class is still made,
                // and the result is 0.
                Ask(source.AliasName() + " has no records to copy.");
                progress->Hide();
            }
            progress->SetMessage("Copy " + source.AliasName());
        }

        if (!targetClass) {
            if (dataset) {
                targetClass = CopyFeatureClass2Dataset(*dataset, source, TargetFeatureClassName,
                                                       pExcludedFields);
            } else {
                // The excluded fields stay out at the workspace root too.
                const bool geodatabase = target->Kind() != gdb::WorkspaceKind::ShapefileFolder;
                // An exception from here goes to the handler at the end and undoes the copy. The
                // dataset branch above catches its own errors and gives null instead, which is
                // dealt with next.
                targetClass = target->CreateFeatureClass(
                    TargetFeatureClassName, WithoutFields(source.GetFields(), pExcludedFields),
                    source.GetFeatureType(), "", geodatabase ? TargetFeatureClassName : "");
            }
        }
        if (!targetClass) {
            editing.Finish("Copy completed. ");
            if (progress)
                progress->Hide();
            return 0;
        }

        // One pair of field positions, worked out once before the rows are read. The text flag
        // marks string to string, where a null is written as an empty string; in other pairs a
        // null is passed on as null.
        struct Mapping {
            int from, to;
            bool text;
        };
        std::vector<Mapping> mappings;
        const gdb::Fields& sourceFields = source.GetFields();
        const gdb::Fields& targetFields = targetClass->GetFields();
        for (int i = 0; i < sourceFields.Count(); ++i) {
            if (NeverMapped(sourceFields[i]))
                continue;
            // Fields are matched by name, so their order may differ, and a source field without a
            // partner is dropped. An excluded field stays out of a newly made class this way,
            // since the class does not have it. The target's type is tested as well, because an ID
            // or geometry field there may share its name with an ordinary source field.
            const int to = targetFields.FindField(sourceFields[i].name);
            if (to >= 0 && targetFields[to].type != gdb::FieldType::OID &&
                targetFields[to].type != gdb::FieldType::Geometry)
                mappings.push_back({i, to,
                                    sourceFields[i].type == gdb::FieldType::String &&
                                        targetFields[to].type == gdb::FieldType::String});
        }
        if (progress)
            progress->SetMessage(std::to_string(sourceFields.Count()) + " fields copied.");

        std::int64_t handled = 0, refused = 0;
        auto cursor = pSourceFeatureClass->Search(nullptr, false);
        while (auto feature = cursor->NextRow()) {
            ++handled;
            // The try surrounds a single feature, so one that is refused does not end the
            // transaction for the others.
            try {
                auto copy = targetClass->CreateFeature();
                for (const Mapping& mapping : mappings) {
                    const Variant value = feature->Value(mapping.from);
                    copy->SetValue(mapping.to,
                                   mapping.text && value.IsNull() ? Variant(std::string()) : value);
                }
                copy->SetShape(feature->Shape());
                copy->Store();
                // Reached only when Store has returned. With four features, one of them refused,
                // handled ends at 4, stored at 3 and refused at 1.
                ++stored;
            } catch (const std::exception&) {
                ++refused; // counted and told once below; the copy goes on
            }
            if (progress) {
                progress->Step();
                progress->SetMessage("Copy " + std::to_string(handled) + " features");
            }
        }
        if (refused > 0) {
            const std::string text = std::to_string(refused) + " of " + std::to_string(handled) +
                                     " features of " + source.AliasName() +
                                     " could not be copied to " + TargetFeatureClassName + ".";
            if (pApp)
                Ask(text);
            else
                modUtils::WriteToLog(text);
        }
        // Saves if the session is the copy's own. Inside a user's session it closes just the
        // operation, and saving remains the user's decision.
        editing.Finish("Copy completed. ");
    } catch (const std::exception& e) {
        // The editing of this copy was undone with it: nothing of it is stored.
        modUtils::WriteToLog("CopyFeatureClassWithData: " + ErrorText(e));
        stored = 0;
    }
    if (progress)
        progress->Hide();
    return stored;
}

QvUtilsGen::FeatureClassPtr
QvUtilsGen::CopyFeatureClass(const platform::gdb::FeatureClass& pFeatureClass,
                             const WorkspacePtr& pWorkSpace, bool& bExist,
                             const common::dCollection* dParams) const
{
    // Advances with the steps below and appears in the error message as lnumber, which tells how
    // far the call had got.
    std::int32_t marker = 0;
    try {
        std::shared_ptr<TrnFields> renames;
        std::shared_ptr<QvFields> removed;
        std::string spatialReference, toName, featureDataset, keyword;
        if (dParams) {
            // The casts turn a value of another type into null, which is then treated like a
            // parameter that was not given.
            renames = std::dynamic_pointer_cast<TrnFields>(dParams->Item(Variant("TRNFIELDS")));
            removed = std::dynamic_pointer_cast<QvFields>(dParams->Item(Variant("REMOVEDFIELDS")));
            spatialReference = dParams->GetValueString("SPATIALREF");
            toName = dParams->GetValueString("TONAME");
            featureDataset = dParams->GetValueString("FDNAME");
            keyword = dParams->GetValueString("CONFIGKEYWORD");
        }
        marker = 1;
        if (toName.empty())
            toName = pFeatureClass.AliasName();
        marker = 5;
        // A class already bearing the name is returned as it stands: no renaming, removal or
        // feature dataset is applied to it, and bExist tells the caller so.
        if (auto existing = OpenFeatureClass(pWorkSpace, toName)) {
            marker = 7;
            bExist = true;
            return existing;
        }
        marker = 7;
        bExist = false;
        if (!pWorkSpace)
            return nullptr;
        gdb::Fields fields = pFeatureClass.GetFields();
        if (renames) {
            for (const auto& mapping : *renames) {
                if (!mapping)
                    continue;
                const int index = fields.FindField(mapping->FromField);
                // Passes over a field that is not found, the field in first place and a mapping
                // onto itself. AREA at a later position can thus become AREA_KM2, in name and
                // alias, while a mapping for the field at index 0 has no effect.
                if (index <= 0 || mapping->FromField == mapping->ToField)
                    continue;
                fields[index].aliasName = mapping->ToField;
                fields[index].name = mapping->ToField;
            }
        }
        marker = 9;
        const std::string sourceDataset = pFeatureClass.FeatureDatasetName();
        // Without FDNAME the source's dataset name carries over, so a class from Hydro goes into
        // Hydro of the target workspace, which is made if absent. The workspace root is used only
        // when both names are empty.
        if (featureDataset.empty())
            featureDataset = sourceDataset;
        marker = 12;
        // Removal comes after renaming, so REMOVEDFIELDS has to use the new names: once AREA has
        // become AREA_KM2, a definition named AREA matches nothing.
        const gdb::Fields kept = WithoutFields(fields, removed.get());
        const bool geodatabase = pWorkSpace->Kind() != gdb::WorkspaceKind::ShapefileFolder;
        if (!featureDataset.empty()) {
            const bool present =
                pWorkSpace->Exists(featureDataset, gdb::DatasetType::FeatureDataset);
            marker = 13;
            // SPATIALREF, given as WKT, counts only for a dataset made here; one already present
            // is used as it is.
            if (!present) {
                // The feature dataset asked for is made under its own name, with the reference
                // given or the source's.
                const auto reference =
                    spatialReference.empty()
                        ? *pFeatureClass.GetSpatialReference()
                        : platform::geometry::SpatialReference::FromWkt(spatialReference);
                marker = 15;
                pWorkSpace->CreateFeatureDataset(featureDataset, reference);
            }
            auto created =
                pWorkSpace->CreateFeatureClass(toName, kept, pFeatureClass.GetFeatureType(),
                                               featureDataset, geodatabase ? toName : "");
            marker = 20;
            return created;
        }
        marker = 21;
        auto created = pWorkSpace->CreateFeatureClass(toName, kept, pFeatureClass.GetFeatureType(),
                                                      "", geodatabase ? toName : "");
        marker = 22;
        return created;
    } catch (const std::exception& e) {
        Ask("CopyFeatureClass: " + ErrorText(e) + ", lnumber=" + std::to_string(marker));
        return nullptr;
    }
}

QvUtilsGen::TablePtr QvUtilsGen::CopyTable(const TablePtr& pTableSource,
                                           const WorkspacePtr& pWorkspaceTarget, bool bCopyData,
                                           std::string& sTargetName, std::string_view,
                                           bool bCleanRecs, bool& bExist, QvFields* cExcludedFields)
{
    if (!pTableSource || !pWorkspaceTarget)
        return nullptr;
    try {
        // A name of nothing but blanks counts as missing too, and the source's name is then handed
        // back through the parameter.
        if (modUtils::Trim(sTargetName).empty())
            sTargetName = pTableSource->Name();
        TablePtr target = OpenTable(pWorkspaceTarget, sTargetName);
        if (!target) {
            bExist = false;
            gdb::Fields fields = WithoutFields(pTableSource->GetFields(), cExcludedFields);
            target = pWorkspaceTarget->CreateTable(sTargetName, fields);
        } else {
            bExist = true;
        }
        if (!target || !bCopyData)
            return target;
        const std::int64_t sourceCount = pTableSource->RowCount();
        // An empty source returns before the cleaning step, so bCleanRecs does not remove old rows
        // unless there are new ones to put in their place.
        if (sourceCount <= 0)
            return target;
        const std::string path = getWorkspacePath(pWorkspaceTarget);
        if (bExist && bCleanRecs && target->RowCount() > 0)
            target->DeleteRows();

        std::vector<std::pair<int, int>> mappings;
        const gdb::Fields& from = pTableSource->GetFields();
        for (int i = 0; i < from.Count(); ++i) {
            // Fields marked as not editable are left out along with ID and geometry. A field the
            // target lacks, such as an excluded one in a table just made, finds no partner and is
            // dropped.
            if (!from[i].editable || from[i].type == gdb::FieldType::OID ||
                from[i].type == gdb::FieldType::Geometry)
                continue;
            const int to = target->FindField(from[i].name);
            if (to >= 0)
                mappings.emplace_back(i, to);
        }
        std::int64_t done = 0, skipped = 0;
        auto cursor = pTableSource->Search(nullptr, false);
        while (auto row = cursor->NextRow()) {
            // Shown before the count goes up, so the first of five rows reads "Copy 0 of 5".
            SetMsg("Copy " + std::to_string(done) + " of " + std::to_string(sourceCount) +
                   " recs " + pTableSource->Name() + "->" + sTargetName + " [" + path + "]");
            ++done;
            auto copy = target->CreateRow();
            bool written = false;
            for (const auto& [fromIndex, toIndex] : mappings) {
                // A value with empty text is not set, which leaves the field as CreateRow made it.
                // A row where nothing was set is not stored but counted: of five rows, one without
                // a mapped value, four are stored and skipped is 1.
                if (row->ValueText(fromIndex).empty())
                    continue;
                copy->SetValue(toIndex, row->Value(fromIndex));
                written = true;
            }
            if (written)
                copy->Store();
            else
                ++skipped;
        }
        if (skipped > 0)
            modUtils::WriteToLog("CopyTable: " + std::to_string(skipped) + " rows of " +
                                 pTableSource->Name() + " without values were not copied to " +
                                 sTargetName + ".");
        return target;
    } catch (const std::exception& e) {
        Ask("From QvUtilsGen.CopyTable: " + ErrorText(e));
        return nullptr;
    }
}

std::int32_t QvUtilsGen::Try2RemoveRecords(const TablePtr& pTable, std::string_view pQF) const
{
    // Returns how many rows matched, 0 when none did and -1 for a null table or an error. A blank
    // filter text selects the whole table.
    if (!pTable)
        return -1;
    try {
        std::optional<gdb::QueryFilter> filter;
        if (!modUtils::Trim(pQF).empty())
            filter = gdb::QueryFilter::Where(std::string(pQF));
        const std::int64_t count = pTable->RowCount(filter ? &*filter : nullptr);
        // Leaving here, before CopyEditing is constructed, avoids opening a session or operation
        // with nothing to delete. The count taken above is also the result, as DeleteRows is not
        // asked for one.
        if (count == 0)
            return 0;
        auto workspace = pTable->GetWorkspace();
        // Deleting is one edit operation: of a session of its own on a multi-user database, of
        // the user's session when one is open, so a failure keeps every row.
        CopyEditing editing(workspace, workspace && IsRemote(*workspace));
        pTable->DeleteRows(filter ? &*filter : nullptr);
        editing.Finish("Records deleted");
        return static_cast<std::int32_t>(count);
    } catch (const std::exception&) {
        return -1;
    }
}

bool QvUtilsGen::DeleteDataset(const TablePtr& pDataset) const
{
    // A null pointer, a dataset that says it cannot be deleted and an exception all give false.
    // The overwrite branch of the feature copy relies on this to stop before it makes a new class.
    try {
        if (!pDataset || !pDataset->CanDelete())
            return false;
        pDataset->Delete();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QvUtilsGen::FeatureClassPtr QvUtilsGen::GetpFeatureClassByPath(std::string_view sPath,
                                                               const WorkspacePtr& pWorkSpace) const
{
    if (sPath.empty() || !pWorkSpace)
        return nullptr;
    std::string featureDataset, name(sPath);
    // The path is split only where a separator occurs exactly once, the slash being tried first.
    // "Basins/Schema" gives dataset Basins and class Schema, while "a/Basins/Schema" remains whole
    // as a class name with no dataset.
    for (const char separator : {'/', '\\'}) {
        const auto first = sPath.find(separator);
        if (first != std::string_view::npos &&
            sPath.find(separator, first + 1) == std::string_view::npos) {
            featureDataset = std::string(sPath.substr(0, first));
            name = std::string(sPath.substr(first + 1));
            break;
        }
    }
    WorkspacePtr workspace = pWorkSpace;
    return std::dynamic_pointer_cast<gdb::FeatureClass>(
        GetDatasetByName(0, "", featureDataset, name, 5, workspace));
}

} // namespace framework
