/*
 * Tests single mappings first, then the collection: reading from XML, keys, text forms and
 * resolution against real tables. The last test builds a temporary workspace whose two tables
 * differ on purpose, so that each mapping takes a different path through UpdateIndex.
 */
#include "framework/TrnField.h"
#include "framework/TrnFields.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

TEST(TrnFieldTest, NamesAreFixedWhenFirstRead)
{
    TrnField mapping;
    mapping.FromField = "AREA";
    mapping.ToField = "Area";
    EXPECT_EQ(mapping.TagName(), "AREA-Area");
    EXPECT_EQ(mapping.Name(), "AREA-AREA");
    // The tag was stored by the read above, so the new target field must not show in it.
    mapping.ToField = "Shape_Area";
    EXPECT_EQ(mapping.TagName(), "AREA-Area");

    TrnField tagged;
    tagged.SetTagName("given");
    tagged.FromField = "a";
    EXPECT_EQ(tagged.TagName(), "given");

    struct Case {
        std::string value;
        double number;
    };
    for (const Case& c : {Case{"12.5", 12.5}, Case{"abc", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.value);
        TrnField valued;
        valued.SetValue(c.value);
        EXPECT_EQ(valued.GetValueAsNumber(), c.number);
    }
}

TEST(TrnFieldTest, TextForms)
{
    TrnField fresh;
    // Two empty field names leave just the separator, hence "-" for both names.
    EXPECT_EQ(fresh.toString(), "TagName=-\r\nName=-\r\nFromField=\r\nToField=\r\n"
                                "lFromField = -1\r\nlToField=-1\r\nValue=qtF,qtT=,");
    EXPECT_EQ(TrnFields().toString(), "");
    TrnFields two;
    auto a = std::make_shared<TrnField>();
    auto b = std::make_shared<TrnField>();
    two.Add(a, "a");
    two.Add(b, "b");
    // Key "A" is refused because "a" is taken: keys ignore case, and the joined text below holds
    // two mappings.
    EXPECT_FALSE(two.Add(std::make_shared<TrnField>(), "A"));
    EXPECT_EQ(two.toString(), a->toString() + "\r\n" + b->toString());
}

TEST(TrnFieldsTest, ReadsMappingsAndSkipsComments)
{
    auto document = platform::xml::XmlDocument::Create();
    // The comment is skipped, while the last Map, without attributes, still counts as a mapping,
    // which makes three.
    ASSERT_TRUE(
        document->LoadXml("<Maps><!-- ids --><Map fromfield=\"a\" ToField=\"b\"/>"
                          "<Map TagName=\"x\" FromField=\"c\" TOFIELD=\"d\"/><Map/></Maps>"));
    auto mappings = TrnFields::FromXml(document->DocumentElement());
    ASSERT_EQ(mappings->Count(), 3);
    EXPECT_EQ(mappings->Item(1)->TagName(), "A-B");
    EXPECT_EQ(mappings->Item(1)->Name(), "A-B");
    // The key is the Name built from the fields, not the TagName "x".
    EXPECT_EQ(mappings->Item("C-D")->TagName(), "x");
    EXPECT_EQ(mappings->Item(3)->FromField, "");
}

} // namespace
} // namespace framework

#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/testkit/TempFolder.h"

namespace framework
{
namespace
{

namespace gdb = platform::gdb;

TEST(TrnFieldsTest, ResolvesPositionsQuotesAndTheObjectIdentifier)
{
    platform::testkit::TempFolder folder("trnfields");
    auto workspace = gdb::Workspace::Create((folder / "x.gpkg").string());
    auto from = workspace->CreateTable(
        "FromT", gdb::Fields({gdb::Field::Make("NAME", gdb::FieldType::String, 20),
                              gdb::Field::Make("AREA", gdb::FieldType::Double)}));
    auto to = workspace->CreateTable(
        "ToT", gdb::Fields({gdb::Field::Make("NAME", gdb::FieldType::String, 20),
                            gdb::Field::Make("LABEL", gdb::FieldType::String, 20),
                            gdb::Field::Make("OBJECTIDORG", gdb::FieldType::Integer)}));
    auto make = [](std::string fromField, std::string toField) {
        auto mapping = std::make_shared<TrnField>();
        mapping->FromField = std::move(fromField);
        mapping->ToField = std::move(toField);
        return mapping;
    };
    TrnFields mappings;
    auto text = make("NAME", "NAME");
    auto number = make("AREA", "LABEL");
    auto missing = make("NONE", "LABEL");
    // Set beforehand to show that a side whose field is not found keeps its quote text.
    missing->qtF = "'";
    auto oid = make("OID", "OID");
    auto lowerOid = make("objectid", "x");
    auto blank = make("  ", "NAME");
    // Name() also stores the name, so it stays "OID-OID" for the fourth mapping after its fields
    // are rewritten.
    for (auto& m : {text, number, missing, oid, lowerOid, blank})
        mappings.Add(m, m->Name());
    // Unresolved are missing (no NONE field), oid, lowerOid (no x in the target) and blank. oid
    // counts although its rewrite then succeeds, because counting comes first.
    EXPECT_EQ(mappings.UpdateIndex(from.get(), to.get()), 4);
    EXPECT_EQ(text->qtF, "'");
    EXPECT_EQ(text->qtT, "'");
    // AREA is a Double and LABEL a String, so only the target side gets a quote.
    EXPECT_EQ(number->qtF, "");
    EXPECT_EQ(number->qtT, "'");
    EXPECT_EQ(missing->lFromField, -1);
    EXPECT_EQ(missing->qtF, "'"); // kept
    EXPECT_EQ(oid->FromField, from->OIDFieldName());
    EXPECT_EQ(oid->ToField, from->OIDFieldName() + "ORG");
    // The target table has OBJECTIDORG, which the rewritten mapping finds.
    EXPECT_GE(oid->lToField, 0);
    // "OBJECTID" is matched in exactly that case, so the lower-case name is not rewritten.
    EXPECT_EQ(lowerOid->FromField, "objectid");
    EXPECT_EQ(blank->lFromField, -1);
    EXPECT_THROW(mappings.UpdateIndex(nullptr, to.get()), common::QvError);
}

} // namespace
} // namespace framework
