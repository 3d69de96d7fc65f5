/*
 * Checks partial reading and writing of rows from end to end in three kinds of workspace. Four
 * rows are made, searched with different field lists, and then changed in one edit session, each
 * through a different way of storing. At the end GDAL opens the data apart from the workspace and
 * confirms that the fields and shapes that were not read have survived. The steps build on each
 * other: the final checks count on the codes written in the session.
 */
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace platform::gdb
{
namespace
{

using platform::com::Variant;

// Turns the outcome of an action into text, so that one comparison covers both a missing error and
// a wrong message.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Error& e) {
        return e.Description();
    }
    return "no error";
}

// A search that asks for some fields reads only those (and the object id); storing such a row,
// through the row, an update cursor or a bulk update, writes only what it holds, so another
// program still reads every other field and the shape as they were; a row that would lose a
// field is refused by name.
TEST(SubFields, ReadOnlyTheFieldsAskedForAndNeverStoreTheOthers)
{
    for (const auto kind : {WorkspaceKind::PersonalGeodatabase, WorkspaceKind::MultiUserDatabase,
                            WorkspaceKind::ShapefileFolder}) {
        SCOPED_TRACE(testing_support::KindName(kind));
        testing_support::TestWorkspaces stores;
        // An empty path marks a kind of workspace that this run has no place for, and the kind is
        // passed over.
        const std::string path = stores.Path(kind);
        if (path.empty())
            continue;
        auto ws = Workspace::Create(path);
        auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromEpsg(26915));
        Fields fields({Field::MakeOid(),
                       Field::MakeShape(geometry::GeometryType::Polygon, false, false, sr)});
        fields.Add(Field::Make("CODE", FieldType::Integer));
        fields.Add(Field::Make("NAME", FieldType::String, 20));
        auto squares = ws->CreateFeatureClass("Squares", fields);
        // Row i gets the code i, the name n and i, and a triangle from x = i to i + 0.5; row 2 is
        // POLYGON ((2 0, 2 1, 2.5 1, 2 0)). The extent check at the end relies on these numbers.
        for (int i = 0; i < 4; ++i) {
            auto row = squares->CreateRow();
            row->SetValue("CODE", Variant(i));
            row->SetValue("NAME", Variant("n" + std::to_string(i)));
            const std::string x = std::to_string(i);
            row->SetShape(geometry::Geometry::FromWkt("POLYGON ((" + x + " 0, " + x + " 1, " + x +
                                                      ".5 1, " + x + " 0))"));
            row->Store();
        }
        const int code = squares->FindField("CODE");
        const int name = squares->FindField("NAME");
        const int shape = squares->GetFields().FindField(squares->ShapeFieldName());

        // An empty list and a star both mean the whole row, and a star beside a named field wins
        // over it.
        for (const std::string all : {"*", "", " * ", "CODE, *"}) {
            QueryFilter filter;
            filter.subFields = all;
            auto row = squares->Search(&filter)->NextRow();
            EXPECT_FALSE(row->IsPartlyRead()) << all;
            EXPECT_EQ(row->Value("NAME").ToString(), "n0");
        }
        QueryFilter filter;
        // The blanks and the lower case show that names are trimmed and matched whatever their
        // case.
        filter.subFields = " code ";
        filter.orderByField = "CODE";
        {
            auto cursor = squares->Search(&filter);
            auto row = cursor->NextRow();
            ASSERT_TRUE(row->IsPartlyRead());
            EXPECT_TRUE(row->HasOID());
            EXPECT_EQ(row->Value(code).ToLong(), 0);
            EXPECT_FALSE(row->Holds(name));
            EXPECT_FALSE(row->Holds(shape));
            EXPECT_EQ(ErrorOf([&] { row->Value("NAME"); }),
                      "The field \"NAME\" of \"Squares\" was not read: the search asked for "
                      "other fields only.");
            EXPECT_NE(ErrorOf([&] { row->Shape(); }), "no error");
            auto insert = squares->Insert(false);
            EXPECT_EQ(ErrorOf([&] { insert->InsertRow(*row); }),
                      "A row of \"Squares\" read with only some of its fields cannot be stored "
                      "as a new row.");
        }
        filter.subFields = "CODE,NOPE";
        EXPECT_EQ(ErrorOf([&] { squares->Search(&filter); }),
                  "The field \"NOPE\" asked for is not a field of \"Squares\".");
        filter.subFields = "CODE";

        {
            // The filter still sorts by CODE, so the cursor gives the rows with codes 0, 1, 2 and
            // 3 in turn, and each can be given its own way of storing.
            EditSession session(ws);
            auto cursor = squares->Update(&filter);
            auto first = cursor->NextRow();
            first->SetValue(code, Variant(100));
            cursor->UpdateRow(*first);
            auto second = cursor->NextRow();
            second->SetValue(code, Variant(101));
            second->Store();
            // A bulk update of a field the rows never read would blank it.
            auto updates = squares->BulkUpdate({code, name});
            EXPECT_EQ(ErrorOf([&] { updates->Update(*second); }),
                      "The field \"NAME\" of \"Squares\" cannot be written back: it was not "
                      "read.");
            // Setting NAME makes the row hold it, so the bulk update that refused the second row
            // accepts this one.
            auto third = cursor->NextRow();
            third->SetValue(code, Variant(102));
            third->SetValue(name, Variant("renamed"));
            updates->Update(*third);
            auto fourth = cursor->NextRow();
            fourth->SetValue(code, Variant(103));
            // No field list is given here, yet the row holds just its id and CODE; NAME and the
            // shape must still survive.
            auto whole = squares->BulkUpdate();
            whole->Update(*fourth);
            updates->Flush();
            whole->Flush();
            session.Save();
        }

        // As another program reads them.
        GDALDatasetUniquePtr other = testing_support::TestWorkspaces::OpenAsAnotherProgram(
            kind, ws->PathName(),
            kind == WorkspaceKind::MultiUserDatabase ? ws->Connection()->schema : "");
        ASSERT_TRUE(other);
        OGRLayer* layer = other->GetLayerByName("Squares");
        ASSERT_TRUE(layer);
        int seen = 0;
        for (std::unique_ptr<OGRFeature> f(layer->GetNextFeature()); f;
             f.reset(layer->GetNextFeature())) {
            // The new codes 100 to 103 lead back to the row numbers 0 to 3, so the checks don't
            // depend on the order in which the layer gives its features.
            const int i = f->GetFieldAsInteger("CODE") - 100;
            ASSERT_TRUE(i >= 0 && i < 4) << f->GetFieldAsInteger("CODE");
            EXPECT_EQ(std::string(f->GetFieldAsString("NAME")),
                      i == 2 ? "renamed" : "n" + std::to_string(i));
            ASSERT_TRUE(f->GetGeometryRef());
            OGREnvelope e;
            f->GetGeometryRef()->getEnvelope(&e);
            // Exact comparison works because i and i + 0.5 have exact binary forms.
            EXPECT_EQ(e.MinX, i);
            EXPECT_EQ(e.MaxX, i + 0.5);
            ++seen;
        }
        // Without this count an empty layer would pass, since the loop would check nothing.
        EXPECT_EQ(seen, 4);
    }
}

} // namespace
} // namespace platform::gdb
