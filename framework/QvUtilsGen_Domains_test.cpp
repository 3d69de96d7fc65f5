/*
 * Exercises the domain helpers of the utilities object against real domains stored in a scratch
 * workspace. The fixture writes one coded and one range domain, then builds a layer that refers to
 * the same workspace by path, so helpers taking a layer and helpers taking a domain can be
 * compared on equal data. Controls on a small form receive the lists, tooltips and checked text.
 * Date checking and copying domains between workspaces are covered as well.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Domain.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Form.h"
#include "platform/ui/TextBox.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
using platform::com::Variant;

// The controls are handed the form itself while it is being built. That works because a base class
// is constructed before the members of the derived class.
class DomainForm : public platform::ui::Form
{
  public:
    DomainForm() : Form("frmDomains") {}
    platform::ui::ComboBox cboCodes{*this, "cboCodes"};
    platform::ui::TextBox txtValue{*this, "txtValue"};
};

class Domains : public testing_support::UtilsGenTest
{
  protected:
    void SetUp() override
    {
        UtilsGenTest::SetUp();
        m_path = WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "d");
        m_ws = gdb::Workspace::Create(m_path);
        gdb::Domain yesNo;
        yesNo.name = "YesNo";
        yesNo.type = gdb::DomainType::CodedValue;
        yesNo.fieldType = gdb::FieldType::Integer;
        // Value comes first and name second. The value 0 is a real code here, so a lookup that
        // yields "0" is a hit, while an empty string means nothing was found.
        yesNo.codes = {{Variant(1), "Yes"}, {Variant(0), "No"}};
        m_ws->AddDomain(yesNo);
        gdb::Domain range;
        range.name = "Slope";
        range.type = gdb::DomainType::Range;
        range.fieldType = gdb::FieldType::Double;
        // Both limits carry a fraction so that the tests can tell whole-number handling from exact
        // handling.
        range.minValue = 0.5;
        range.maxValue = 10.5;
        m_ws->AddDomain(range);
        m_ws->CreateFeatureClass("Pts",
                                 gdb::Fields({gdb::Field::MakeShape(geometry::GeometryType::Point,
                                                                    false, false, nullptr)}));
        // The layer knows the workspace by path and dataset name, not through m_ws, so the path
        // must be the one the domains were written to.
        m_layer = std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, "Pts",
            platform::host::DataSource{m_path, "Pts", "GeoPackage"});
    }
    std::string m_path;
    std::shared_ptr<gdb::Workspace> m_ws;
    std::shared_ptr<platform::host::Layer> m_layer;
};

TEST_F(Domains, CodedValuesTranslateBothWaysAndFillCombos)
{
    auto coded = utils.ReturnCodedDomain(*m_layer, "YesNo");
    EXPECT_EQ(coded->ReturnKeys(), (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(coded->GetValueString("Yes"), "1");
    const auto domain = *m_ws->FindDomain("YesNo");
    // Spaces around the value are ignored when looking up a name, but the opposite lookup below is
    // case-sensitive: "yes" finds nothing. Without a domain the text comes back untouched, spaces
    // included.
    EXPECT_EQ(utils.pDomainGetName(&domain, " 1 "), "Yes");
    EXPECT_EQ(utils.pDomainGetValue(&domain, "No"), "0");
    EXPECT_EQ(utils.pDomainGetValue(&domain, "yes"), "");
    EXPECT_EQ(utils.pDomainGetValue(nullptr, " as is "), " as is ");
    // Asking for a coded domain under the name of a range domain throws instead of giving an empty
    // list.
    EXPECT_THROW(utils.ReturnCodedDomain(*m_layer, "Slope"), std::exception);

    DomainForm form;
    EXPECT_EQ(utils.pDomainSetCboBox(form.cboCodes, domain), 2);
    // Two codes give three entries, so the list holds one more than the codes. With no default
    // passed the selection ends on index 2, and a default that matches nothing moves it to index
    // 0.
    EXPECT_EQ(form.cboCodes.ListCount(), 3);
    EXPECT_EQ(form.cboCodes.ListIndex(), 2);
    utils.pDomainSetCboBox(form.cboCodes, domain, "nothing like it");
    EXPECT_EQ(form.cboCodes.ListIndex(), 0);
    form.cboCodes.Clear();
    // With false as the third argument the list shows values instead of names: entry 0 is "1", and
    // the default "0" selects entry 1.
    EXPECT_TRUE(utils.AddtoCombo(*coded, form.cboCodes, false, "0"));
    EXPECT_EQ(form.cboCodes.List(0), "1");
    EXPECT_EQ(form.cboCodes.ListIndex(), 1);
}

TEST_F(Domains, RangesGiveTooltipsAndRejectNumbersOutside)
{
    auto range = utils.ReturnRangeDomain(*m_layer, "Slope");
    // The stored limits 0.5 and 10.5 read as whole numbers are 0 and 10. The first tooltip shows
    // these, while the second is built from the stored domain and keeps the fractions.
    EXPECT_EQ(range->GetValue("Min").ToLong(), 0);
    EXPECT_EQ(range->GetValue("Max").ToLong(), 10);
    DomainForm form;
    utils.SetTxtToolTip(*range, form.txtValue);
    EXPECT_EQ(form.txtValue.ToolTipText(), "( 0 - 10 )");
    utils.SetTextBoxToolTip(form.txtValue, *m_ws->FindDomain("Slope"));
    EXPECT_EQ(form.txtValue.ToolTipText(), "Range: (0.5 to 10.5)");

    struct Case {
        std::string text, message;
    };
    // Both limits are themselves accepted, and so is empty text. Refused text is cleared from the
    // box and leaves a message.
    for (const Case& c :
         {Case{"0", ""}, Case{"10", ""}, Case{"-1", "The value is less than the minimum"},
          Case{"11", "The value is greater than the maximum"},
          Case{"ten", "The value is not a number"}, Case{"", ""}}) {
        SCOPED_TRACE(c.text);
        const std::size_t before = Messages().size();
        form.txtValue.SetText(c.text);
        // The result is false for accepted and refused text alike, so the message count and the
        // text left in the box tell the cases apart.
        EXPECT_FALSE(utils.textCheck(*range, form.txtValue));
        if (c.message.empty()) {
            EXPECT_EQ(Messages().size(), before);
            EXPECT_EQ(form.txtValue.Text(), c.text);
        } else {
            EXPECT_EQ(Messages().back(), c.message);
            EXPECT_EQ(form.txtValue.Text(), "");
        }
    }
}

TEST_F(Domains, DatesAreCheckedAsMonthDayYear)
{
    struct Case {
        std::string text, separator;
        bool valid;
    };
    // 2000 is a leap year because it divides by 400, 2100 is not, so 2/29 passes in the first and
    // fails in the second. Dashes are accepted only when the caller names the dash as separator.
    for (const Case& c :
         {Case{"2/29/2004", "", true}, Case{"12/31/99", "", true}, Case{"1/1/2010", "", true},
          Case{"6/15/2026", "", true}, Case{"2/29/2000", "", true}, Case{"2/29/2100", "", false},
          Case{"2/29/2003", "", false}, Case{"4/31/2000", "", false}, Case{"13/1/2000", "", false},
          Case{"1/1/1900", "", false}, Case{"1.5/1/2000", "", false}, Case{"1-1-2000", "", false},
          Case{"1-1-2000", "-", true}}) {
        SCOPED_TRACE(c.text + " " + c.separator);
        // The separator is passed by pointer and may be changed: an empty one has been filled in
        // by the time the call returns, even for a refused date.
        std::string separator = c.separator;
        std::int16_t year = 0, month = 0, day = 0;
        EXPECT_EQ(utils.ChkDate(c.text, &year, &month, &day, &separator), c.valid);
        EXPECT_FALSE(separator.empty());
    }
    std::int16_t year = 0, month = 0, day = 0;
    utils.ChkDate("12/31/99", &year, &month, &day);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(day, 31);
    // A two-digit year is handed back as typed, 99, with no century added.
    EXPECT_EQ(year, 99);
}

TEST_F(Domains, DomainsAreCopiedOnce)
{
    auto target =
        gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "t"));
    EXPECT_EQ(utils.CopyDomains(m_ws, target), 2);
    // The second copy finds both domains in the target and adds none, so the result counts the
    // domains added, not those looked at. A null source counts as zero.
    EXPECT_EQ(utils.CopyDomains(m_ws, target), 0);
    EXPECT_EQ(target->FindDomain("YesNo")->CodeCount(), 2);
    EXPECT_EQ(utils.CopyDomains(nullptr, target), 0);
}

} // namespace
} // namespace framework
