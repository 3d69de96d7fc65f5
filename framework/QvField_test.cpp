/*
 * Checks single fields first, then the QvFields collection, and finally both against a table
 * created in a temporary folder. The field tests pin down which getters store their fallback, when
 * parsed parameters are reused, and the exact text and attribute order. The collection tests cover
 * keys, lookups and reading from XML, and the table test follows a field from its definition
 * through its column position to a row value. Each test builds its own objects, so none depends on
 * another having run.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

using platform::xml::XmlDocument;
using platform::xml::XmlNode;

// Joins the names in the order the element holds them, so a comparison also catches attributes
// written in a different order.
std::string AttributeNames(const XmlNode& element)
{
    std::string names;
    const auto attributes = element.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i)
        names += (i ? "," : "") + attributes.Item(i).NodeName();
    return names;
}

TEST(QvFieldTest, DefaultsAndNamesThatFillThemselves)
{
    QvField fresh;
    EXPECT_EQ(fresh.index(), -1);
    EXPECT_TRUE(fresh.Required());
    EXPECT_EQ(fresh.AllowNull(), 1);
    EXPECT_FALSE(fresh.FieldExist());
    EXPECT_EQ(fresh.DomainName(), "");
    EXPECT_EQ(fresh.ParamSep(), ";");
    EXPECT_EQ(fresh.KeyValueSep(), "=");

    // Reading Name stores the tag as the name, and the element built afterwards therefore carries
    // it. The order matters: the element is filled from the members when XMLNode first creates it.
    QvField byName;
    byName.SetTagName("NERINID");
    EXPECT_EQ(byName.Name(), "NERINID");
    EXPECT_EQ(*byName.XMLNode().GetAttribute("Name"), "NERINID"); // the filled value is stored

    QvField byAlias;
    byAlias.SetTagName("NERINID");
    EXPECT_EQ(byAlias.Alias(), "NERINID");
    EXPECT_EQ(*byAlias.XMLNode().GetAttribute("Name"), ""); // Name itself stays empty

    // Desc falls back to Name, and a name of three spaces is not empty, so the tag "T" is never
    // reached and the description stays blank.
    QvField blanks;
    blanks.SetName("   ");
    blanks.SetTagName("T");
    blanks.SetDesc("   ");
    EXPECT_EQ(blanks.Name(), "   ");
    EXPECT_EQ(blanks.Desc(), "   ");

    // Here the name is empty, so the chain runs to its end: Desc asks Name, which takes "T" from
    // the tag.
    QvField fromTag;
    fromTag.SetTagName("T");
    fromTag.SetDesc("   ");
    EXPECT_EQ(fromTag.Desc(), "T");

    fromTag.SetFieldType(70000); // beyond 16 bits: unchanged
    EXPECT_EQ(fromTag.FieldType(), 0);
}

TEST(QvFieldTest, AdditionalParamsAreParsedOnceAndFirstKeyWins)
{
    QvField field;
    // Splits into "A=1", an empty piece, "B", "C=2=3" and "D = 4"; only the first and last have
    // exactly two parts, hence the count of 2.
    field.SetAdditionalParams("A=1;;B;C=2=3;D = 4");
    auto params = field.GetAdditionalParams();
    ASSERT_EQ(params->Count(), 2);
    EXPECT_EQ(params->GetValueString("A"), "1");
    // The spaces around "=" belong to the key and the value, so a lookup has to include them.
    EXPECT_EQ(params->GetValueString("D "), " 4");

    field.SetAdditionalParams("X=1");
    // Compares pointers, not contents: the same collection must come back although the stored text
    // is now "X=1".
    EXPECT_EQ(field.GetAdditionalParams(), params); // the cache, whatever changed
    auto again = field.GetAdditionalParams(nullptr, ";", "=", true);
    EXPECT_EQ(again->GetValueString("X"), "1");

    QvField repeated;
    repeated.SetAdditionalParams("A=1;A=2");
    EXPECT_EQ(repeated.GetAdditionalParams()->Count(), 1);
    EXPECT_EQ(repeated.GetAdditionalParams()->GetValueString("A"), "1");

    // With neither stored nor passed text the result is an empty collection, not null, so Count
    // can be called on it directly.
    QvField empty;
    std::string given;
    EXPECT_EQ(empty.GetAdditionalParams(&given)->Count(), 0);

    QvField other;
    other.SetAdditionalParams("k:v|j:w");
    // Starts empty so that the call has to copy the stored text into it; the last check of this
    // test confirms that the caller sees it.
    std::string text;
    EXPECT_EQ(other.GetAdditionalParams(&text, "|", ":")->GetValueString("j"), "w");
    EXPECT_EQ(text, "k:v|j:w");
}

TEST(QvFieldTest, TextFormAndElement)
{
    auto field = QvFields::Create("DRAINID", E_Yes);
    // The whole text is compared, including the leading space on each line, the CRLF ends and the
    // missing line end after AdditionalParams.
    EXPECT_EQ(field->toString(" "), " TagName=DRAINID\r\n Name=DRAINID\r\n Alias=DRAINID\r\n"
                                    " Desc=DRAINID\r\n Type=4\r\n FieldWidth=0\r\n Decimals=0\r\n"
                                    " MustExist=1\r\n DomainName=\r\n Required=True\r\n"
                                    " FieldExist=False\r\n Index=-1\r\n AllowNull=1\r\n Value=\r\n"
                                    " AdditionalParams=");
    const XmlNode element = field->XMLNode();
    EXPECT_EQ(element.NodeName(), "QvField");
    EXPECT_EQ(AttributeNames(element),
              "Name,TagName,Alias,Desc,Type,FieldWidth,Decimals,AllowNull,DomainName,"
              "AdditionalParams");
    // A second call must hand back the element already bound, not build another.
    EXPECT_EQ(field->XMLNode(), element);
    // The setter changes only the member; the element shows 12 once UpdateNode has run.
    field->SetFieldWidth(12);
    EXPECT_EQ(*field->UpdateNode().GetAttribute("FieldWidth"), "12");

    // UpdateNode on a field without an element returns an empty node, whereas XMLNode would have
    // created one.
    QvField unbound;
    EXPECT_FALSE(unbound.UpdateNode());
}

TEST(QvFieldsTest, LookUpsCreateAndKeys)
{
    QvFields fields;
    auto upper = QvFields::Create("A1", E_NOT, 3, "AREA");
    auto lower = QvFields::Create("A2", E_NOT, 3, "area");
    // Keys ignore letter case, so "nerinid" is refused after "NERINID". The same field then goes
    // in under "A2", leaving two entries.
    EXPECT_TRUE(fields.Add(upper, "NERINID"));
    EXPECT_FALSE(fields.Add(lower, "nerinid"));
    EXPECT_TRUE(fields.Add(lower, "A2"));
    EXPECT_EQ(fields.Count(), 2);
    // Names match without regard to case, so "Area" fits both fields. The single lookup gives the
    // later one, while the plural form returns both in insertion order.
    EXPECT_EQ(fields.GetQvFieldByName("Area"), lower); // the last match
    EXPECT_EQ(fields.GetQvFieldsByName("AREA"), (std::vector<QvFields::Pointer>{upper, lower}));
    EXPECT_TRUE(fields.GetQvFieldsByAlias("none").empty());
    EXPECT_EQ(fields.GetTagNames(), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(fields.Item("a2"), lower);
    // Positions count from 1, so 0 finds nothing and gives null, as an unknown key does.
    EXPECT_EQ(fields.Item(0), nullptr);
    EXPECT_EQ(fields.Item("missing"), nullptr);
    // Removing an unknown key changes nothing. Removing position 1 then drops the first field,
    // which the text comparison below confirms by matching the remaining one.
    fields.Remove("missing");
    fields.Remove(1);
    EXPECT_EQ(fields.Count(), 1);
    EXPECT_EQ(fields.toString(), lower->toString());
    EXPECT_EQ(QvFields().toString(), "");

    auto made = QvFields::Create("DRAINID", E_Yes);
    EXPECT_EQ(made->Name(), "DRAINID");
    EXPECT_EQ(made->Alias(), "DRAINID");
    EXPECT_EQ(made->Desc(), "DRAINID");
    EXPECT_EQ(made->FieldType(), 4);
    EXPECT_EQ(made->AllowNull(), 1);
    // A name of one space is kept and not replaced by the tag, because only an empty name falls
    // back.
    EXPECT_EQ(QvFields::Create("X", E_NOT, 4, " ")->Name(), " ");
}

TEST(QvFieldsTest, ReadsElementsAndSkipsComments)
{
    auto document = XmlDocument::Create();
    // The XML comment comes first among the children and must not be counted as a field. "abc"
    // stands before Required and Value, so the checks also show that a failed conversion does not
    // stop the attributes after it.
    ASSERT_TRUE(document->LoadXml(
        "<QvFields><!-- drainage identifiers -->"
        "<QvField TagName=\"DRAINID\" Name=\"DrainID\" Type=\"1\" FieldWidth=\"abc\""
        " Required=\" TRUE\" Value=\"7\"/>"
        "<QvField TagName=\"AREA\" Required=\" 1 \" AllowNull=\"0\">"
        "<QvLayers><QvLayer TagName=\"Catchment\"/></QvLayers></QvField>"
        "</QvFields>"));
    auto fields = QvFields::FromXml(document->DocumentElement());
    ASSERT_EQ(fields->Count(), 2);
    auto drain = fields->Item("DRAINID");
    ASSERT_TRUE(drain);
    EXPECT_EQ(drain->Name(), "DrainID");
    EXPECT_EQ(drain->FieldType(), 1);
    EXPECT_EQ(drain->FieldWidth(), 0); // not a number: the default stays
    EXPECT_FALSE(drain->Required());   // " TRUE" is not TRUE
    EXPECT_EQ(drain->Value(), "7");
    auto area = fields->Item("AREA");
    // " 1 " is accepted because the comparison with "1" trims the text, while the one with "TRUE"
    // only changes the case.
    EXPECT_TRUE(area->Required());
    EXPECT_EQ(area->AllowNull(), 0);
    ASSERT_TRUE(area->QvLayers());
    EXPECT_TRUE(area->QvLayers()->Item("Catchment"));
    // Without a QvLayers child the pointer stays null, so callers have to test it before use.
    EXPECT_FALSE(drain->QvLayers());
}

} // namespace
} // namespace framework

#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/testkit/TempFolder.h"

namespace framework
{
namespace
{

namespace gdb = platform::gdb;

TEST(QvFieldsTest, PositionsAndValuesFromARealTable)
{
    // Declared first and so destroyed last, after the workspace, table and row handles that refer
    // to the file in it.
    platform::testkit::TempFolder folder("qvfields");
    auto workspace = gdb::Workspace::Create((folder / "basin.gpkg").string());
    auto area = gdb::Field::Make("AREA_KM2", gdb::FieldType::Double);
    // The alias differs from the column name, so the field named "DrainArea" below can be found
    // only through the alias.
    area.aliasName = "DrainArea";
    auto table = workspace->CreateTable(
        "Gages", gdb::Fields({gdb::Field::Make("NAME", gdb::FieldType::String, 20), area}));
    auto row = table->CreateRow();
    // AREA_KM2 is left unset on purpose of the null check at the end of this test.
    row->SetValue("NAME", platform::com::Variant("Upper"));
    row->Store();

    QvFields fields;
    auto byAlias = QvFields::Create("AREA", E_NOT, 3, "DrainArea");
    auto byName = QvFields::Create("NAME", E_NOT);
    auto missing = QvFields::Create("NOPE", E_NOT);
    fields.Add(byAlias, "AREA");
    fields.Add(byName, "NAME");
    fields.Add(missing, "NOPE");
    EXPECT_EQ(fields.UpdateFieldsIndex2(nullptr), 0);
    // Two of the three definitions find a column; the one that does not keeps the index -1.
    EXPECT_EQ(fields.UpdateFieldsIndex2(table.get()), 2);
    EXPECT_EQ(byAlias->index(), table->FindField("AREA_KM2"));
    EXPECT_EQ(byName->index(), table->FindField("NAME"));
    EXPECT_EQ(missing->index(), -1);

    auto stored = table->GetRow(row->OID());
    // Value is empty by default, so a marker is planted first: the empty text afterwards proves
    // that the null was written over it. The null also counts towards the 2 values read.
    byAlias->SetValue("stale");
    EXPECT_EQ(fields.GetValues(stored.get()), 2);
    EXPECT_EQ(byName->Value(), "Upper");
    EXPECT_EQ(byAlias->Value(), ""); // null gives the empty text
    EXPECT_EQ(fields.GetValues(nullptr), 0);
}

} // namespace
} // namespace framework
