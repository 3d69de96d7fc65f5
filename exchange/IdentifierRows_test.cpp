// The rows the identifier steps visit and the pairs they append, on each kind, against a plain
// walk over the rows made: the selection, the object id order, the values, a stop, and pairs
// over several statements read back through GDAL.
#include "exchange/IdentifierRows.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace exchange
{
namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;

// Every kind runs the same data and checks, and SCOPED_TRACE puts the kind's number in each
// failure message, since the assertions alone do not tell which pass of the loop failed.
TEST(IdentifierRows, EveryKindVisitsTheSelectedRowsInObjectIdOrderAndKeepsEveryPair)
{
    for (const auto kind :
         {gdb::WorkspaceKind::PersonalGeodatabase, gdb::WorkspaceKind::MultiUserDatabase,
          gdb::WorkspaceKind::ShapefileFolder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        gdb::testing_support::TestWorkspaces stores;
        const std::string path = stores.Path(kind);
        // An empty path means this kind cannot be had here. Going on with the next kind keeps the
        // rest of the test, where GTEST_SKIP would return from it altogether.
        if (path.empty())
            continue;
        auto ws = gdb::Workspace::Create(path);
        gdb::Fields fields({gdb::Field::MakeOid()});
        fields.Add(gdb::Field::Make("NEWID", gdb::FieldType::Integer));
        fields.Add(gdb::Field::Make("OLDID", gdb::FieldType::Integer));
        fields.Add(gdb::Field::Make("ISDONE", gdb::FieldType::SmallInteger));
        auto rows = ws->CreateTable("Rows", fields);
        // More rows than one read takes; negative, Null and unselected states among them.
        constexpr int kRows = 23456;
        // Every eleventh old identifier is negative, so row 22 holds -22 and must be left out,
        // while row 23 holds 23.
        const auto oldOf = [](int i) { return i % 11 == 0 ? -i : i; };
        // Multiples of 5 get state 8, which the selection leaves out; of the others odd rows get 1
        // and even rows 16. Row 10 is 8, row 7 is 1 and row 4 is 16.
        const auto stateOf = [](int i) { return std::int16_t(i % 5 == 0 ? 8 : i % 2 ? 1 : 16); };
        {
            auto cursor = rows->Insert(true);
            auto row = cursor->CreateRowBuffer();
            for (int i = 0; i < kRows; ++i) {
                // One buffer serves all the rows, so each pass sets every field, Null included; a
                // field passed over could carry the value of the row before.
                row->SetValue("NEWID", i % 13 == 0 ? Variant::Null() : Variant(100000 + i));
                row->SetValue("OLDID", Variant(oldOf(i)));
                row->SetValue("ISDONE", Variant(stateOf(i)));
                cursor->InsertRow(*row);
            }
            cursor->Flush();
        }
        const int newIndex = rows->FindField("NEWID"), oldIndex = rows->FindField("OLDID");
        const int doneIndex = rows->FindField("ISDONE");
        std::vector<std::string> expected;
        {
            // The oracle: every row by itself, in object id order.
            auto cursor = rows->Search();
            std::vector<std::pair<std::int64_t, std::string>> all;
            while (auto row = cursor->NextRow()) {
                const Variant newId = row->Value(newIndex), oldId = row->Value(oldIndex);
                const int state = row->Value(doneIndex).ToLong();
                // IsNull comes first so that ToLong is not asked of a Null. OLDID needs no such
                // test, because every row was given a number.
                if (newId.IsNull() || newId.ToLong() < 0 || oldId.ToLong() < 0 ||
                    (state != 1 && state != 16))
                    continue;
                all.emplace_back(row->OID(), std::to_string(row->OID()) + ":" + newId.ToString() +
                                                 "," + oldId.ToString());
            }
            // This search asks for no order, so the oracle sorts by the numeric object id. Sorting
            // the finished texts instead would put "10:" before "9:".
            std::sort(all.begin(), all.end());
            for (const auto& [oid, line] : all)
                expected.push_back(line);
        }
        const IdentifierSelection selection{{newIndex, oldIndex}, doneIndex, {1, 16}};
        std::vector<std::string> visited;
        // The values arrive in the order of the field list, so values[0] is NEWID and values[1] is
        // OLDID.
        EXPECT_TRUE(VisitIdentifierRows(*rows, selection, {newIndex, oldIndex},
                                        [&](std::int64_t oid, const std::vector<Variant>& values) {
                                            visited.push_back(std::to_string(oid) + ":" +
                                                              values[0].ToString() + "," +
                                                              values[1].ToString());
                                            return true;
                                        }));
        EXPECT_EQ(visited.size(), expected.size());
        // The vectors are compared inside EXPECT_TRUE, so a difference does not print thousands of
        // lines; the size check before it gives the numbers.
        EXPECT_TRUE(visited == expected);
        // The same selection as a where clause counts the same rows.
        const auto filter = gdb::QueryFilter::Where(selection.WhereClause(*rows));
        EXPECT_EQ(rows->RowCount(&filter), static_cast<std::int64_t>(expected.size()));
        int seen = 0;
        // With no fields asked for, the object id alone is visited. The fifth call makes seen 5
        // and answers false, so the visit must end there and report that it was incomplete.
        EXPECT_FALSE(VisitIdentifierRows(
            *rows, selection, {},
            [&](std::int64_t, const std::vector<Variant>&) { return ++seen < 5; }));
        EXPECT_EQ(seen, 5);

        // Pairs over several statements, read back as another program reads them.
        auto pairs = ws->CreateTable(
            "Pairs",
            gdb::Fields({gdb::Field::MakeOid(), gdb::Field::Make("NEWID", gdb::FieldType::Integer),
                         gdb::Field::Make("OLDID", gdb::FieldType::Integer)}));
        constexpr int kPairs = 12345;
        {
            // Flush has to come before Save, so that the pairs still held back are part of what
            // the session saves.
            gdb::EditSession session(ws);
            PairWriter writer(pairs, pairs->FindField("NEWID"), pairs->FindField("OLDID"));
            for (int i = 0; i < kPairs; ++i)
                writer.Add(200000 + i, i);
            writer.Flush();
            session.Save();
        }
        GDALDatasetUniquePtr other = gdb::testing_support::TestWorkspaces::OpenAsAnotherProgram(
            kind, ws->PathName(),
            kind == gdb::WorkspaceKind::MultiUserDatabase ? ws->Connection()->schema : "");
        ASSERT_TRUE(other);
        OGRLayer* layer = other->GetLayerByName("Pairs");
        ASSERT_TRUE(layer);
        int count = 0;
        bool paired = true;
        for (std::unique_ptr<OGRFeature> f(layer->GetNextFeature()); f;
             f.reset(layer->GetNextFeature())) {
            ++count;
            // One flag gathers the result of all rows. The fixed distance ties each new identifier
            // to its own old one: the last pair is 212344 and 12344, and a shifted or mixed pair
            // breaks the sum.
            paired =
                paired && f->GetFieldAsInteger("NEWID") == 200000 + f->GetFieldAsInteger("OLDID");
        }
        EXPECT_EQ(count, kPairs);
        EXPECT_TRUE(paired);
    }
}

} // namespace
} // namespace exchange
