// The identifier update: every identifier field of the cross-referenced rows that holds a source
// identifier the cross-reference table knows is rewritten to the new identifier.
#include "exchange/IdentifierRows.h"
#include "exchange/IdentifierRun.h"
#include "exchange/Shuttleway.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/ui/MsgBox.h"

#include <charconv>
#include <unordered_map>

namespace exchange
{

namespace gdb = platform::gdb;
using platform::com::Variant;

namespace
{

// An identifier value as stored text: a whole number, or nothing (other texts are no
// identifiers and are left as they are).
std::optional<std::int64_t> IdentifierOf(const std::string& text)
{
    const std::string trimmed = modConst::Trim(text);
    std::int64_t value = 0;
    const auto* end = trimmed.data() + trimmed.size();
    const auto [last, error] = std::from_chars(trimmed.data(), end, value);
    // The parse must use up the whole text: "42" gives 42 and "-7" gives -7, while "42A", "4.5"
    // and "+42" give nothing. A number too large for 64 bits sets error, so it is not cut down to
    // a wrong identifier.
    if (trimmed.empty() || error != std::errc() || last != end)
        return std::nullopt;
    return value;
}

// The identifier a field holds: a whole number, or a text that is one.
std::optional<std::int64_t> IdentifierIn(const Variant& value)
{
    // Null and empty values are answered before ToString is reached. Types other than the two
    // integer ones go through their text, so a value printed as 42 counts and one printed as 42.5
    // does not.
    switch (value.Type()) {
    case platform::com::VariantType::Integer:
    case platform::com::VariantType::Long:
        return value.ToLong();
    case platform::com::VariantType::Empty:
    case platform::com::VariantType::Null:
        return std::nullopt;
    default:
        return IdentifierOf(value.ToString());
    }
}

} // namespace

// Loads the pairs into a map, then takes the layers one by one inside one editing session: select
// rows by state, rewrite the matching fields, mark the row 8. It builds on the pairs and the state
// 4 left by DoUniqueIDXRef. Returns 0 once the layers are through; earlier exits go through
// run.NotDone. sMsg may be null.
std::int16_t Shuttleway::DoUniqueIDUpdate(const ManagerPtr& pQvProgMgr, std::string* sMsg)
{
    auto& context = Shuttleway9Context::Instance();
    m_cancelled = false;
    auto manager = pQvProgMgr ? pQvProgMgr : pProgMgr();
    // Made outside the try block because the catch handler still needs it for NotDone.
    IdentifierRun run(*this, manager);
    try {
        m_iStep = 0;
        WorkspacePtr workspace;
        std::shared_ptr<framework::QvLayers> layers;
        std::shared_ptr<framework::QvLayer> xrefLayer;
        std::shared_ptr<framework::QvFields> updateFields;
        std::int16_t mode = 0;
        if (!DataPreperation(manager, workspace, layers, xrefLayer, updateFields, mode))
            return run.NotDone(1);
        if (!updateFields) {
            modConst::Message("No Fields (e.g., DRAINID, NEXTDOWNID, JUNCTIONID etc) are listed "
                              "for update.");
            return run.NotDone(1);
        }
        const auto xref = run.CrossReferenceTable(*xrefLayer, workspace);
        const std::string& uid = context.m_sUniqueIDField;
        int newIndex = -1, oldIndex = -1;
        if (!run.CrossReferenceFields(xref.get(), newIndex, oldIndex))
            return run.NotDone(1);
        // The pairs, read once: an old identifier paired with two new ones cannot be mapped
        // without guessing, so the update refuses to start.
        std::unordered_map<std::int64_t, std::int64_t> newOf;
        std::string twice;
        // The columns are asked for as new, then old, so pair[0] is the new identifier and pair[1]
        // the source one; swapping them would turn the mapping round.
        VisitIdentifierRows(
            *xref, {}, {newIndex, oldIndex}, [&](std::int64_t, const std::vector<Variant>& pair) {
                const Variant &newValue = pair[0], &oldValue = pair[1];
                // A row that lacks a number on either side gives no mapping and is passed over
                // without a message.
                if (!newValue.IsNumeric() || !oldValue.IsNumeric() ||
                    oldValue.Type() == platform::com::VariantType::Null ||
                    newValue.Type() == platform::com::VariantType::Null)
                    return true;
                const std::int64_t oldId = oldValue.ToLong();
                const std::int64_t newId = newValue.ToLong();
                const auto [entry, added] = newOf.emplace(oldId, newId);
                // emplace keeps the first entry, so a repeat can be compared with it. With 7
                // paired to 500, a second (500, 7) passes as a plain duplicate, while (501, 7)
                // fills twice and ends the visit.
                if (added || entry->second == newId)
                    return true;
                twice = "The old identifier " + std::to_string(oldId) +
                        " is paired with two new identifiers (" + std::to_string(entry->second) +
                        " and " + std::to_string(newId) + ") in " + context.m_sXRefTableName + "." +
                        modConst::kCrLf + "No identifier was updated.";
                return false;
            });
        // The result of the visit is not looked at; a filled text is the sign of a conflict. The
        // test comes before StartEditing, so no identifier has been rewritten yet.
        if (!twice.empty()) {
            modConst::Message(twice);
            return run.NotDone(1);
        }
        const auto datasets = run.ResolveLayers(*layers, workspace, false);
        run.StartEditing(workspace);
        std::int64_t total = 0, skipped = 0;
        for (const auto& dataset : datasets) {
            // The field objects are shared by all layers. Their positions are cleared so that a
            // field absent from this table cannot keep the column number found in the previous
            // one.
            for (const auto& field : *updateFields)
                if (field)
                    field->Setindex(-1);
            if (!dataset.table)
                continue;
            const std::string name = dataset.definition->Name();
            const int uidIndex = dataset.table->FindField(uid);
            const int doneIndex = dataset.table->FindField("ISDONE");
            updateFields->UpdateFieldsIndex2(dataset.table.get());
            IdentifierSelection selection;
            // With no state column the selection stays unrestricted, so the user decides. Given
            // the pairs 7 to 12 and 12 to 30, one pass turns 7 into 12 and a second pass would
            // turn that 12 into 30.
            if (doneIndex < 0) {
                const int answer = modConst::Message(
                    "ISDONE field does not exist in " + name + modConst::kCrLf +
                        "Would like to apply ID update to the whole layer ?" + modConst::kCrLf +
                        "Without row states a second update of the whole layer maps its "
                        "identifiers again." +
                        modConst::kCrLf + "Yes - Apply Update to whole layer, " + modConst::kCrLf +
                        "No - Skip the layer, " + modConst::kCrLf + "Cancel - Exit.",
                    platform::ui::kYesNoCancel);
                if (answer == platform::ui::kNo)
                    continue;
                // Cancel, or an answer that is neither Yes nor No, ends the whole run and not just
                // this layer.
                if (answer != platform::ui::kYes)
                    return run.NotDone(1, true);
            } else {
                selection.stateField = doneIndex;
                // DoUniqueIDXRef sets state 4, but only in tables that have the identifier field.
                // Rows of a table without it are therefore also taken in states 1 and 16. State 8
                // is left out in both cases, which keeps updated rows from being mapped twice.
                selection.states = uidIndex >= 0 ? std::vector<int>{4} : std::vector<int>{4, 1, 16};
            }
            const auto filter = gdb::QueryFilter::Where(selection.WhereClause(*dataset.table));
            const auto count = dataset.table->RowCount(&filter);
            if (count <= 0)
                continue;
            std::vector<std::shared_ptr<framework::QvField>> rewrite;
            for (const auto& field : *updateFields)
                if (field && field->index() >= 0)
                    rewrite.push_back(field);
            if (rewrite.empty()) {
                ShowMsg(name + " contains no fields that need updating.");
                continue;
            }
            // Only the identifier fields and the row state change: they alone are written
            // back, in batches.
            std::vector<int> written;
            for (const auto& field : rewrite)
                written.push_back(field->index());
            // Copied before the state column is appended, so read[i], row[i], values[i] and
            // rewrite[i] mean the same field. With fields at 3 and 5 and ISDONE at 9, read is {3,
            // 5} and written is {3, 5, 9}.
            const std::vector<int> read = written;
            if (doneIndex >= 0)
                written.push_back(doneIndex);
            auto updates = dataset.table->BulkUpdate(written);
            std::vector<Variant> values(written.size());
            // Set once for the layer: the row loop fills just the places before it, so the 8 goes
            // out with each row written.
            if (doneIndex >= 0)
                values.back() = Variant(std::int16_t(8));
            std::int64_t number = 0, stored = 0;
            const auto progressText = [&] {
                return std::to_string(total) + " total recs processed. " + std::to_string(number) +
                       " of " + std::to_string(count) + " in " + name + " with " +
                       std::to_string(stored) + " updated. " + context.m_sScratch;
            };
            const bool visited = VisitIdentifierRows(
                *dataset.table, selection, read,
                [&](std::int64_t oid, const std::vector<Variant>& row) {
                    ++total;
                    ++number;
                    // The status shows the last value looked at, as it was and as it became.
                    const bool step = number % 1000 == 1;
                    // True for rows 1, 1001, 2001 and so on, which saves building the texts for
                    // each row.
                    if (step) {
                        context.m_sScratch = row.back().IsNull() ? "" : row.back().ToString();
                        if (sMsg)
                            *sMsg = progressText();
                    }
                    if (!run.Progress(number, progressText))
                        return false;
                    bool changed = false;
                    for (std::size_t i = 0; i < read.size(); ++i) {
                        // The value read is put in first because the update covers all the listed
                        // columns: a field with no match must go back unchanged, and nothing of
                        // the previous row may remain in values.
                        values[i] = row[i];
                        if (row[i].IsNull() || row[i].IsEmpty())
                            continue;
                        const std::optional<std::int64_t> identifier = IdentifierIn(row[i]);
                        if (!identifier) {
                            if (!row[i].ToString().empty())
                                ++skipped;
                            continue;
                        }
                        // -1 stays as it is, even if the cross-reference has a pair for it.
                        if (*identifier == -1)
                            continue;
                        const auto found = newOf.find(*identifier);
                        if (found == newOf.end())
                            continue;
                        // One lookup per value, with no chaining. With 7 mapped to 500 and no pair
                        // for 9, a row (7, 9, -1) becomes (500, 9, -1).
                        values[i] = Variant(static_cast<std::int32_t>(found->second));
                        changed = true;
                    }
                    // A row with no match is not written, so its ISDONE keeps its state and a
                    // later run can select it again.
                    if (!changed)
                        return true;
                    updates->Update(oid, values);
                    ++stored;
                    return true;
                });
            if (!visited) {
                // What waits goes into the session before it is discarded, not after.
                updates.reset();
                return run.NotDone(1, true);
            }
            updates->Flush();
            // The shared field objects are left with the values of the last row visited, as they
            // stand after the lookup.
            for (std::size_t i = 0; i < rewrite.size(); ++i)
                rewrite[i]->SetValue(values[i].IsNull() ? "" : values[i].ToString());
            if (sMsg)
                *sMsg = progressText();
        }
        if (skipped > 0) {
            const std::string note = std::to_string(skipped) +
                                     " value(s) that are not identifiers were left as they were.";
            ShowMsg(note);
            if (sMsg)
                *sMsg += std::string(modConst::kCrLf) + note;
        }
        // Reached after the last layer, so the edits of all layers are concluded together.
        run.Finish();
        return 0;
    } catch (...) {
        modConst::Message(
            "From Shuttleway.DoUniqueIDUpdate =: " + modConst::ErrorText(std::current_exception()) +
            " lnumber= " + std::to_string(m_iStep));
        return run.NotDone(1);
    }
}

} // namespace exchange
