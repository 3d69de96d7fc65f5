// The row copy: each transfer layer's chosen source rows written into its target by the layer's
// operation type, with the run's row state in ISDONE.
#include "exchange/ExchangeTypes.h"
#include "exchange/LayerData.h"
#include "exchange/Shuttleway.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/TrnField.h"
#include "framework/TrnFields.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/StatusBar.h"
#include "platform/host/StepProgressor.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/ui/MsgBox.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>

namespace exchange
{

namespace gdb = platform::gdb;
namespace host = platform::host;
using platform::com::Variant;

namespace
{

Shuttleway9Context& Context() { return Shuttleway9Context::Instance(); }

std::string TwoDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

constexpr std::int64_t kSaveEvery = 20000;
constexpr std::size_t kReadAhead = 1000;

// An early end of the copy that the messages before it already explained.
struct EarlyEnd {
    bool cancelled = false;
};

bool KeyBased(std::int16_t type)
{
    return type == Overwrite || type == DonotOverwrite || type == DeleteIfExist ||
           type == Increment;
}

std::int64_t ProgressStep(std::int64_t n)
{
    return n >= 100000 ? 100 : n >= 10000 ? 10 : n >= 1000 ? 5 : 1;
}

// A same-name mapping of a source field the copy makes by itself.
struct AutoMapping {
    int from = -1;
    int to = -1;
    bool blob = false;
};

// Copies one value when the source holds one: an empty or null source value leaves the target's.
void CopyValue(const gdb::Row& source, int from, gdb::Row& target, int to, bool blob)
{
    if (blob) {
        const auto& bytes = source.Blob(from);
        if (!bytes.empty())
            target.SetBlob(to, bytes);
        return;
    }
    const Variant value = source.Value(from);
    if (value.Type() == platform::com::VariantType::Null ||
        value.Type() == platform::com::VariantType::Empty)
        return;
    if (value.Type() == platform::com::VariantType::String && value.ToString().empty())
        return;
    target.SetValue(to, value);
}

// Everything the copy of one layer keeps while its rows go by.
struct LayerRun {
    TrnLayer* layer = nullptr;
    std::shared_ptr<gdb::Table> source;
    std::shared_ptr<gdb::Table> target;
    bool feature = false;
    std::int16_t type = Append;
    int isDoneIndex = -1;
    int incrementIndex = -1;
    double increment = -9999;
    std::vector<AutoMapping> automatic;
    std::unique_ptr<gdb::Cursor> inserter;
    // Existing rows changed by key: written back in batches, and the target rows the next
    // source rows match read ahead in one go instead of one read each.
    std::unique_ptr<gdb::RowUpdates> updates;
    std::unordered_map<std::int64_t, std::shared_ptr<gdb::Row>> ahead;
    std::unordered_map<std::string, std::vector<std::int64_t>> keyIndex;
    bool indexed = false;
    std::string key; // of the source row being copied
    std::int64_t n = 0;
    std::int64_t k = 0;
    std::int64_t modified = 0;
    std::int64_t shapesCopied = 0;
};

class Copier
{
  public:
    Copier(Shuttleway& engine, std::int32_t v, bool copyNerinId, std::int32_t& nullCount,
           std::shared_ptr<framework::TrnField>& lastMapping)
        : m_engine(engine), m_v(v), m_v2(v * 2), m_copyNerinId(copyNerinId), m_null(nullCount),
          m_lastMapping(lastMapping)
    {
    }

    std::int64_t totalCount = 0;
    host::StepProgressor* progress = nullptr;
    std::function<void()> save;

    void CopyLayer(TrnLayer& layer)
    {
        auto manager = m_engine.pProgMgr();
        auto utils = m_engine.pUtils();
        LayerRun run;
        run.layer = &layer;
        run.type = layer.OperationType();
        run.feature = static_cast<bool>(layer.pFromLayer());
        m_engine.ShowMsg("Copy: " + layer.FromLayer + " to " + layer.ToLayer + " " +
                         layer.FromWorkspace() + "->" + layer.ToWorkspace());
        DoEvents();
        m_engine.m_iStep = 1;
        if (run.type == Increment) {
            auto params = layer.GetAdditionalParams({}, ";", "=", false);
            m_incrementField = params->GetValueString("INCREMENTALFIELD");
            const std::string value = params->GetValueString("INCREMENTALVALUE");
            run.increment = modConst::IsNumeric(value) ? Variant(value).ToSingle() : -9999;
        }
        // A layer without a source was skipped at the user's answer when its source was found
        // missing. Any other layer left out here would still let the run report success: it
        // stops the run instead. The rows go through pToTable, so that is what the target needs.
        if (!layer.pFromLayer() && !layer.pFromTable)
            return;
        const auto refuse = [&layer](const std::string& reason) {
            throw platform::Error(91, "Shuttleway9",
                                  "The layer " + layer.FromLayer + " cannot be copied to " +
                                      layer.ToLayer + ": " + reason + ".");
        };
        if (run.feature) {
            m_engine.m_iStep = 5;
            if (!IsValidFeatureLayer(layer.pFromLayer()))
                refuse("its source layer is not valid");
            m_engine.m_iStep = 7;
            if (!std::dynamic_pointer_cast<gdb::FeatureClass>(layer.pToTable))
                refuse("its target feature class is not found in " + layer.ToWorkspace());
        } else if (!layer.pToTable) {
            refuse("its target table is not found in " + layer.ToWorkspace());
        }
        run.source = layer.pFromTable;
        run.target = layer.pToTable;
        run.isDoneIndex = run.target->FindField("ISDONE");
        if (run.feature && run.type != RemoveExistingAndAppend)
            MarkEarlierRows(run);
        m_engine.m_iStep = run.feature ? 10 : 30;

        // The rows to copy.
        const std::int64_t total = run.source->RowCount();
        std::unique_ptr<gdb::Cursor> cursor;
        const std::string where = layer.Where();
        const std::size_t selected =
            run.feature ? layer.pFromLayer()->Selection().size() : std::size_t(0);
        if (selected < 1) {
            utils->GetCursor(run.source, where, cursor);
            if (cursor) {
                if (where.empty()) {
                    run.n = total;
                } else {
                    const auto filter = gdb::QueryFilter::Where(where);
                    run.n = run.source->RowCount(&filter);
                }
            }
        } else {
            std::int32_t count = 0;
            utils->GetSelectionFCursor(layer.pFromLayer().get(), where, cursor, count, 1);
            run.n = count;
        }
        if (manager)
            manager->Write2LogFile(layer.FromLayer + "->" + layer.ToLayer + ": " +
                                   std::to_string(run.n) + " of " + std::to_string(total) +
                                   " features.");
        const bool ask =
            run.feature ? ((!cursor || run.n == 0) && total > 0) : (!cursor && total > 0);
        if (ask) {
            const std::string text =
                run.feature ? "No records are selected in the attributes table " + layer.FromLayer +
                                  " that met the condition: WhereClause=" + where + "]" +
                                  modConst::kCrLf + "Would you like to export all records? " +
                                  modConst::kCrLf + "Yes - Export all records. " + modConst::kCrLf +
                                  "No - Skip this layer. " + modConst::kCrLf + "Cancel - Exit."
                            : "No records are selected for " + layer.FromLayer +
                                  " to export, [WhereClause=" + where + "]" + modConst::kCrLf +
                                  "Would you like to export all records ? " + modConst::kCrLf +
                                  "Yes - export all records, " + modConst::kCrLf +
                                  "No - skip this layer, " + modConst::kCrLf + "Cancel - exit.";
            const int answer = modConst::Message(text, platform::ui::kYesNoCancel);
            if (answer == platform::ui::kYes) {
                cursor = run.source->Search(nullptr, false);
                run.n = total;
            } else if (answer == platform::ui::kNo) {
                cursor.reset();
                run.n = 0;
            } else {
                throw EarlyEnd{true};
            }
        }
        m_engine.m_iStep = run.feature ? 12 : 32;
        if (run.n == 0 || !cursor)
            return;
        // Rows are deleted or marked only once it is sure rows will be copied.
        if (!run.feature || run.type == RemoveExistingAndAppend)
            MarkEarlierRows(run);

        layer.UpdateFieldIndex();
        if (KeyBased(run.type)) {
            layer.SetKeyFieldIndex(run.source.get(), run.target.get());
            if (!layer.KeyField) {
                modConst::Message(std::string("Key fields combination not set for ") +
                                  (run.feature ? "layer " : "table ") + layer.FromLayer + "." +
                                  modConst::kCrLf + "Data will not be transferred.");
                throw EarlyEnd{};
            }
        }
        m_engine.m_iStep = run.feature ? 14 : 34;
        BuildAutomaticMappings(run);
        StartProgress(run);
        m_engine.m_iStep = run.feature ? 20 : 42;
        if (KeyBased(run.type))
            run.updates = run.target->BulkUpdate();
        else
            run.inserter = run.target->BulkInsert();
        std::vector<std::shared_ptr<gdb::Row>> chunk;
        const auto copyChunk = [&] {
            ReadAhead(run, chunk);
            for (const auto& row : chunk) {
                CopyRow(run, *row);
                SaveIfDue(run);
            }
            chunk.clear();
            run.ahead.clear();
        };
        while (auto row = cursor->NextRow()) {
            if (!run.updates) {
                CopyRow(run, *row);
                SaveIfDue(run);
                continue;
            }
            chunk.push_back(std::move(row));
            if (chunk.size() == kReadAhead)
                copyChunk();
        }
        copyChunk();
        if (run.inserter)
            run.inserter->Flush();
        if (run.updates)
            run.updates->Flush();
    }

  private:
    void SaveIfDue(LayerRun& run)
    {
        if (run.k % kSaveEvery != 0)
            return;
        if (run.inserter) {
            run.inserter->Flush();
            run.inserter.reset();
        }
        if (run.updates)
            run.updates->Flush();
        save();
        if (!run.updates)
            run.inserter = run.target->BulkInsert();
    }

    void DoEvents()
    {
        if (auto app = host::Application::Running())
            app->DoEvents();
    }

    void MarkEarlierRows(LayerRun& run)
    {
        if (run.type == RemoveExistingAndAppend) {
            if (run.target->RowCount() > 0)
                run.target->DeleteRows();
            return;
        }
        if (run.type == Increment)
            run.incrementIndex = run.target->FindField(m_incrementField);
        if (run.isDoneIndex < 0)
            return;
        const std::string v = std::to_string(m_v), v2 = std::to_string(m_v2);
        const auto filter = gdb::QueryFilter::Where("ISDONE<>8 AND ISDONE<>4 AND ISDONE<>" + v +
                                                    " AND ISDONE<>" + v2 + " OR ISDONE IS NULL");
        const auto count = run.target->RowCount(&filter);
        auto manager = m_engine.pProgMgr();
        const std::string& name = run.layer->ToLayer;
        if (manager)
            manager->SetMsg("Setting IsDone Field for " + name);
        if (count == 0)
            return;
        auto cursor = run.target->Search(&filter, false);
        auto updates = run.target->BulkUpdate({run.isDoneIndex});
        std::int64_t c = 0;
        while (auto row = cursor->NextRow()) {
            ++c;
            if (manager && (c == 1 || c == count || c % 1000 == 0))
                manager->SetMsg("Setting IsDone field (" + std::to_string(c) + " of " +
                                std::to_string(count) + ") to " + v2 + " for " + name);
            row->SetValue(run.isDoneIndex, Variant(static_cast<std::int16_t>(m_v2)));
            updates->Update(*row);
        }
        updates->Flush();
    }

    void BuildAutomaticMappings(LayerRun& run)
    {
        const auto& context = Context();
        framework::TrnFields automatic;
        const auto& fields = run.source->GetFields();
        std::vector<AutoMapping> mappings;
        for (int j = 0; j < fields.Count(); ++j) {
            const auto& field = fields[j];
            const std::string upper = modConst::UCase(field.name);
            if (upper == modConst::UCase(context.m_sUniqueIDFieldOrg) || upper == "ISDONE" ||
                upper == "OIDORG")
                continue;
            if (field.type == gdb::FieldType::OID || field.type == gdb::FieldType::Geometry)
                continue;
            if (!field.editable)
                continue;
            m_engine.m_iStep = run.feature ? 16 : 36;
            if (!m_copyNerinId && modConst::UCase(modConst::Trim(field.name)) ==
                                      modConst::UCase(modConst::Trim(context.m_sUniqueIDField)))
                continue;
            m_engine.m_iStep = run.feature ? 18 : 38;
            const int p = run.target->FindField(field.name);
            if (p < 0)
                continue;
            auto mapping = std::make_shared<framework::TrnField>();
            mapping->FromField = field.name;
            mapping->ToField = field.name;
            mapping->lFromField = j;
            mapping->lToField = p;
            automatic.Add(mapping, modConst::UCase(field.name + "-" + field.name));
        }
        m_engine.RemoveExcludedFields(*run.layer, automatic);
        for (const auto& mapping : automatic)
            run.automatic.push_back({mapping->lFromField, mapping->lToField,
                                     fields[mapping->lFromField].type == gdb::FieldType::Blob});
    }

    void StartProgress(LayerRun& run)
    {
        if (!progress)
            return;
        const auto step = ProgressStep(run.n);
        progress->SetMaxRange(static_cast<int>(
            platform::com::RoundHalfEven(static_cast<double>(run.n) / static_cast<double>(step))));
        progress->SetMinRange(0);
        progress->SetStepValue(1);
        progress->SetPosition(0);
        progress->Show();
    }

    void Progress(LayerRun& run)
    {
        const auto step = ProgressStep(run.n);
        if (run.k % step != 0)
            return;
        DoEvents();
        if (auto app = host::Application::Running())
            if (!app->GetCancelTracker().Continue())
                throw EarlyEnd{true};
        if (!progress)
            return;
        progress->Step();
        const auto& layer = *run.layer;
        if (run.feature)
            progress->SetMessage(
                "TCnt=" + std::to_string(totalCount) + ": " + std::to_string(run.k) +
                "[ Modified=" + std::to_string(run.modified) +
                ", ShapesCopied=" + std::to_string(run.shapesCopied) + "] of " +
                std::to_string(run.n) + " features in " + layer.FromLayer + " (" +
                run.layer->FromWorkspace() + "->" + run.layer->ToWorkspace() + ")");
        else
            progress->SetMessage("TCnt=" + std::to_string(totalCount) + ": " +
                                 std::to_string(run.k) + " [" + std::to_string(run.modified) +
                                 " modified] of " + std::to_string(run.n) + " features in " +
                                 layer.FromLayer + " (" + run.layer->FromWorkspace() + "->" +
                                 run.layer->ToWorkspace() + ")");
    }

    // The key match: nothing (a row to add), the first matching target row, or a skip.
    enum class Match { None, Found, Skip, Deleted };
    Match MatchKey(LayerRun& run, const gdb::Row& row, std::shared_ptr<gdb::Row>& target)
    {
        auto& key = *run.layer->KeyField;
        if (key.lToField < 0 || key.lFromField < 0) {
            std::string text = std::string("Key field incorrectly set for ") +
                               (run.feature ? "layer " : "table ") + run.layer->Name() + "." +
                               modConst::kCrLf;
            if (key.lFromField < 0)
                text += "FromField " + key.FromField + " not found." + modConst::kCrLf;
            if (key.lToField < 0)
                text += "ToField " + key.ToField + " not found." + modConst::kCrLf;
            modConst::Message(text + "Data was not transferred.");
            throw EarlyEnd{};
        }
        bool number = true;
        const auto text = KeyOf(row, key, number);
        if (!text && number) {
            ++m_null;
            return Match::Skip;
        }
        if (!text)
            throw platform::Error(13, "Shuttleway9",
                                  "Type mismatch: the key value \"" +
                                      row.ValueText(key.lFromField) + "\" of " + key.FromField +
                                      " is not a number");
        run.key = *text;
        auto& oids = KeyIndex(run)[run.key];
        if (run.type == DeleteIfExist) {
            for (const auto oid : oids)
                run.target->GetRow(oid)->Delete();
            run.modified += static_cast<std::int64_t>(oids.size());
            oids.clear();
            return Match::Deleted;
        }
        if (oids.empty())
            return Match::None;
        target = TargetRow(run, oids.front());
        return Match::Found;
    }

    // The key of a source row as the index holds it; nullopt for a row without key, and for a
    // key that should be a number and is none (number false then).
    static std::optional<std::string> KeyOf(const gdb::Row& row, const framework::TrnField& key,
                                            bool& number)
    {
        number = true;
        const std::string value = row.ValueText(key.lFromField);
        if (modConst::Trim(value).empty())
            return std::nullopt;
        if (key.qtT == "'")
            return KeyText(Variant(value), true);
        if (!modConst::IsNumeric(value)) {
            number = false;
            return std::nullopt;
        }
        return KeyText(Variant(Variant(value).ToDouble()), false);
    }

    // A target row to change: as it waits to be written back, as read ahead, or read now.
    std::shared_ptr<gdb::Row> TargetRow(LayerRun& run, std::int64_t oid)
    {
        if (auto held = run.updates ? run.updates->Held(oid) : nullptr)
            return held;
        if (const auto ahead = run.ahead.find(oid); ahead != run.ahead.end()) {
            auto row = std::move(ahead->second);
            run.ahead.erase(ahead);
            return row;
        }
        return run.target->GetRow(oid);
    }

    // Reads at once the target rows the chunk's source rows will change. What goes wrong here
    // (a key that is no number) is reported by the row's own match, in its turn.
    void ReadAhead(LayerRun& run, const std::vector<std::shared_ptr<gdb::Row>>& chunk)
    {
        if (chunk.empty() || run.type == DeleteIfExist || !run.layer->KeyField)
            return;
        const auto& key = *run.layer->KeyField;
        if (key.lToField < 0 || key.lFromField < 0)
            return;
        auto& index = KeyIndex(run);
        std::vector<std::int64_t> oids;
        for (const auto& row : chunk) {
            bool number = true;
            const auto text = KeyOf(*row, key, number);
            if (!text)
                continue;
            const auto found = index.find(*text);
            if (found == index.end() || found->second.empty())
                continue;
            const auto oid = found->second.front();
            if (!run.updates->Held(oid) && !run.ahead.count(oid))
                oids.push_back(oid);
        }
        for (auto& row : run.target->GetRows(oids))
            run.ahead[row->OID()] = std::move(row);
    }

    // A key as the index holds it: a text as it is, a number by its value (5 and 5.0 are one).
    static std::string KeyText(const Variant& value, bool text)
    {
        if (text)
            return value.ToString();
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", value.ToDouble());
        return buffer;
    }

    // The target's rows by key, read once per layer: each source row then costs one look-up,
    // and the rows this copy adds are found by the source rows after them.
    std::unordered_map<std::string, std::vector<std::int64_t>>& KeyIndex(LayerRun& run)
    {
        if (run.indexed)
            return run.keyIndex;
        run.indexed = true;
        const auto& key = *run.layer->KeyField;
        const bool text = key.qtT == "'";
        auto cursor = run.target->Search(nullptr, false);
        while (auto row = cursor->NextRow()) {
            const Variant value = row->Value(key.lToField);
            if (value.IsNull() || value.IsEmpty() || (!text && !value.IsNumeric()))
                continue;
            run.keyIndex[KeyText(value, text)].push_back(row->OID());
        }
        return run.keyIndex;
    }

    void WriteAttributes(LayerRun& run, const gdb::Row& row, gdb::Row& target)
    {
        for (const auto& mapping : run.automatic)
            CopyValue(row, mapping.from, target, mapping.to, mapping.blob);
        for (const auto& mapping : *run.layer->Fields) {
            if (!mapping || mapping->FromField == "ISDONE")
                continue;
            if (run.feature && mapping->FromField != "")
                m_lastMapping = mapping;
            if (mapping->lToField < 0 || mapping->lFromField < 0) {
                m_engine.m_iStep = run.feature ? 25 : 45;
                if (!mapping->Value().empty() && mapping->lToField >= 0)
                    target.SetValue(mapping->lToField, Variant(mapping->Value()));
            } else {
                m_engine.m_iStep = run.feature ? 24 : 45;
                CopyValue(row, mapping->lFromField, target, mapping->lToField,
                          row.GetFields()[mapping->lFromField].type == gdb::FieldType::Blob);
            }
        }
    }

    void IncrementRow(LayerRun& run, const gdb::Row& row, std::shared_ptr<gdb::Row> target)
    {
        if (run.incrementIndex < 0 || run.increment == -9999)
            return;
        if (!target) {
            target = run.target->CreateRow();
            if (run.feature) {
                const auto& fields = row.GetFields();
                for (int j = 0; j < fields.Count(); ++j) {
                    const auto type = fields[j].type;
                    if (type == gdb::FieldType::OID || type == gdb::FieldType::Blob ||
                        type == gdb::FieldType::Geometry)
                        continue;
                    m_engine.pUtils()->SetValue(target.get(), fields[j].name, row.Value(j));
                }
                target->SetShape(row.Shape());
                ++run.shapesCopied;
            }
            target->SetValue(run.incrementIndex, Variant(run.increment));
            target->Store();
            run.keyIndex[run.key].push_back(target->OID());
            ++run.modified;
            return;
        }
        const std::string current = target->ValueText(run.incrementIndex);
        double value = run.increment;
        if (modConst::IsNumeric(current))
            value += Variant(current).ToLong();
        target->SetValue(run.incrementIndex,
                         Variant(static_cast<std::int32_t>(platform::com::RoundHalfEven(value))));
        run.updates->Update(*target);
        ++run.modified;
    }

    void CopyRow(LayerRun& run, const gdb::Row& row)
    {
        Progress(run);
        m_engine.m_iStep = run.feature ? 22 : 44;
        ++totalCount;
        ++run.k;
        std::shared_ptr<gdb::Row> target;
        if (KeyBased(run.type)) {
            const Match match = MatchKey(run, row, target);
            if (match == Match::Skip || match == Match::Deleted)
                return;
        }
        if (run.type == Increment) {
            IncrementRow(run, row, target);
            return;
        }
        const bool isNew = !target;
        if (!isNew && run.type == DonotOverwrite)
            return;
        if (isNew) {
            target = run.inserter ? run.inserter->CreateRowBuffer() : run.target->CreateRow();
            if (!run.feature)
                ++run.modified;
        }
        WriteAttributes(run, row, *target);
        m_engine.m_iStep = run.feature ? 26 : 45;
        if (run.feature && (isNew || run.layer->CopyShape)) {
            ++run.shapesCopied;
            target->SetShape(row.Shape());
        }
        if (run.isDoneIndex >= 0)
            target->SetValue(run.isDoneIndex, Variant(m_v));
        if (isNew && run.inserter) {
            run.inserter->InsertRow(*target);
        } else if (!isNew && run.updates) {
            run.updates->Update(*target);
        } else {
            target->Store();
            if (isNew && KeyBased(run.type))
                run.keyIndex[run.key].push_back(target->OID());
        }
    }

    Shuttleway& m_engine;
    std::int32_t m_v, m_v2;
    bool m_copyNerinId;
    std::int32_t& m_null;
    std::shared_ptr<framework::TrnField>& m_lastMapping;
    std::string m_incrementField;
};

} // namespace

void Shuttleway::ShowMsg(std::string_view strMsg)
{
    if (auto manager = pProgMgr())
        manager->SetMsg(strMsg);
}

host::StepProgressor* Shuttleway::ProgressBarInit(host::StatusBar* pStatusBar,
                                                  std::int32_t nMaxValue, std::int32_t nMinValue,
                                                  std::int32_t Step, std::string_view sMsg)
{
    if (!pStatusBar)
        return nullptr;
    auto& progress = pStatusBar->Progressor();
    progress.Show();
    progress.SetMaxRange(nMaxValue);
    progress.SetMinRange(nMinValue);
    progress.SetMessage(std::string(sMsg));
    progress.SetStepValue(Step);
    progress.SetPosition(0);
    return &progress;
}

void Shuttleway::ProgressBarTerminate(host::StepProgressor* pPro)
{
    if (pPro)
        pPro->Hide();
}

std::int32_t Shuttleway::CopyData(const std::shared_ptr<TrnLayers>& pTrnLayers,
                                  ManagerPtr pQvProgMgr, const WorkspacePtr& pWorkspace,
                                  std::int32_t IsDoneValue, bool bCopyNerinID,
                                  std::int16_t iRemoveRecs, std::string& sMsg,
                                  bool bUseWorkspaceEdit, std::int32_t& lNullNIDCnt)
{
    ShowMsg("Start Copying Data ....");
    m_cancelled = false;
    const double t0 = modConst::SecondsOfDay();
    lNullNIDCnt = 0;
    std::shared_ptr<host::Editor> editor;
    std::shared_ptr<platform::outside::UniqueIdMgr> idManager;
    std::shared_ptr<framework::TrnField> lastMapping;
    host::StepProgressor* progress = nullptr;
    bool editing = false;
    const auto stopWithoutSaving = [&] {
        try {
            if (editing) {
                if (bUseWorkspaceEdit)
                    StopWorkspaceEditing(pWorkspace, false);
                else
                    StopEditor(editor.get(), pWorkspace, false);
            }
        } catch (const std::exception&) {
            // the run's own end discards what is left
        }
        if (idManager)
            idManager->SetDisabled(false);
        if (progress)
            progress->Hide();
    };
    try {
        if (!pTrnLayers) {
            stopWithoutSaving();
            return -1;
        }
        m_iStep = 0;
        if (!pQvProgMgr)
            pQvProgMgr = pProgMgr();
        const auto app = pQvProgMgr ? pQvProgMgr->pApp() : nullptr;
        if (bUseWorkspaceEdit) {
            RegisterDataset(pProgMgr(), pTrnLayers);
            StartWorkspaceEditing(pWorkspace, false);
            editing = true;
        } else {
            if (app)
                editor = std::dynamic_pointer_cast<host::Editor>(app->FindExtensionByCLSID(
                    platform::com::ClassId::FromProgId(host::Editor::kProgId)));
            RegisterDataset(pProgMgr(), pTrnLayers);
            // A session the run already holds on the target is joined; any other pending edits
            // are the user's to decide about first.
            const bool joined = editor && editor->GetEditState() != host::EditState::NotEditing &&
                                pWorkspace && editor->IsEditing(*pWorkspace);
            if (!joined && !pUtils()->ChkEditState(app.get())) {
                m_cancelled = true;
                return -1;
            }
            if (bCopyNerinID && app) {
                idManager = platform::outside::FindUniqueIdMgr(*app);
                if (idManager)
                    idManager->SetDisabled(true);
            }
            editing = StartEditor(editor.get(), pWorkspace);
        }
        for (const auto& layer : *pTrnLayers)
            if (layer->OperationType() < 0)
                layer->SetOperationType(iRemoveRecs);

        std::int32_t nullCount = 0;
        Copier copier(*this, IsDoneValue, bCopyNerinID, nullCount, lastMapping);
        if (auto manager = pProgMgr())
            if (auto* bar = manager->pStatusBar())
                progress = &bar->Progressor();
        copier.progress = progress;
        copier.save = [&] {
            if (bUseWorkspaceEdit) {
                StopWorkspaceEditing(pWorkspace, true);
                StartWorkspaceEditing(pWorkspace, false);
            } else {
                StopEditor(editor.get(), pWorkspace, true);
                StartEditor(editor.get(), pWorkspace);
            }
        };
        try {
            for (const auto& layer : *pTrnLayers)
                copier.CopyLayer(*layer);
        } catch (...) {
            lNullNIDCnt = nullCount;
            throw;
        }
        lNullNIDCnt = nullCount;
        m_iStep = 55;
        if (progress) {
            sMsg = progress->Message();
            progress->Hide();
        }
        if (idManager)
            idManager->SetDisabled(false);
        idManager.reset();
        if (bUseWorkspaceEdit)
            StopWorkspaceEditing(pWorkspace, true);
        else
            StopEditor(editor.get(), pWorkspace, true);
        editing = false;
        const double t1 = modConst::SecondsOfDay();
        sMsg += std::string(modConst::kCrLf) + "Processing Time: (" + TwoDecimals(t1) + "-" +
                TwoDecimals(t0) + ")=" + TwoDecimals(t1 - t0) + "s";
        if (auto manager = pProgMgr())
            manager->Write2LogFile(sMsg, true, t0);
        return 0;
    } catch (const EarlyEnd& end) {
        m_cancelled = end.cancelled;
        stopWithoutSaving();
        return -1;
    } catch (...) {
        const std::string text = "CopyData: " + modConst::ErrorText(std::current_exception()) +
                                 ", lNumber=" + std::to_string(m_iStep);
        modConst::Message(text);
        if (lastMapping)
            modConst::Message(lastMapping->toString() + ", " + lastMapping->FromField + ", " +
                              lastMapping->ToField);
        sMsg = text;
        stopWithoutSaving();
        return -1;
    }
}

} // namespace exchange
