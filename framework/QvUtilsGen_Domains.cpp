/*
 * Reads attribute domains from a workspace and turns them into things a form can use: name and
 * code lookups, list entries, tooltips and input checks. A layer leads to its workspace, the
 * workspace to the domain, and the domain to a dCollection that the control methods then consume.
 * Range collections carry the keys "Min" and "Max", which the tooltip and text check methods rely
 * on. Date checking and the copying of domains between workspaces stand apart from that path.
 */
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Domain.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/ui/Control.h"
#include "platform/ui/MsgBox.h"

#include <cmath>

namespace framework
{

namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;

// Throws in place of returning an empty domain, so its callers can use the result unchecked. A
// domain of the right name but the other type counts as not found, because a range has no codes to
// list and a coded domain has no limits to show.
gdb::Domain DomainOfLayer(const QvUtilsGen& utils, const platform::host::Layer& layer,
                          std::string_view name, gdb::DomainType type)
{
    auto workspace = utils.GetWorkSpaceOfFeatureLayer(&layer);
    if (!workspace)
        throw platform::Error(platform::errors::kNotFound, "QvUtilsGen",
                              "The layer " + layer.Name() + " has no feature class.");
    const auto domain = workspace->FindDomain(name);
    if (!domain || domain->type != type)
        throw platform::Error(platform::errors::kNotFound, "QvUtilsGen",
                              "The workspace of " + layer.Name() + " has no " +
                                  (type == gdb::DomainType::Range ? "range" : "coded-value") +
                                  " domain " + std::string(name) + ".");
    return *domain;
}

// Expects a collection as ReturnRangeDomain fills it. Limits 1 and 5 give "( 1 - 5 )".
std::string RangeTip(const common::dCollection& range)
{
    return "( " + std::to_string(range.GetValue("Min").ToLong()) + " - " +
           std::to_string(range.GetValue("Max").ToLong()) + " )";
}

// Century years count only when divisible by 400: 2000 is a leap year, 2100 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

} // namespace

// Turns a code into its name. Codes are compared as trimmed text, so a numeric code matches its
// written form; case matters. The first match wins, and an unknown code gives an empty string.
std::string QvUtilsGen::pDomainGetName(const platform::gdb::Domain* pDomain,
                                       std::string_view sValue) const
{
    if (!pDomain)
        return {};
    const std::string wanted = modUtils::Trim(sValue);
    for (const auto& code : pDomain->codes)
        if (modUtils::Trim(code.code.ToString()) == wanted)
            return code.name;
    return {};
}

// The reverse of pDomainGetName, with a different answer for a null domain: the name comes back
// unchanged, since without a domain there is nothing to translate. A name that a given domain
// lacks yields an empty string.
std::string QvUtilsGen::pDomainGetValue(const platform::gdb::Domain* pDomain,
                                        std::string_view sName) const
{
    if (!pDomain)
        return std::string(sName);
    const std::string wanted = modUtils::Trim(sName);
    for (const auto& code : pDomain->codes)
        if (modUtils::Trim(code.name) == wanted)
            return code.code.ToString();
    return {};
}

std::shared_ptr<common::dCollection>
QvUtilsGen::ReturnCodedDomain(const platform::host::Layer& pFeatLayer,
                              std::string_view sDomainName) const
{
    const gdb::Domain domain =
        DomainOfLayer(*this, pFeatLayer, sDomainName, gdb::DomainType::CodedValue);
    auto collection = std::make_shared<common::dCollection>();
    // Each code is stored as text under its name, so AddtoCombo shows names when bUseKey is set
    // and codes when it is not.
    for (const auto& code : domain.codes)
        collection->SetValue(Variant(code.code.ToString()), code.name);
    return collection;
}

std::shared_ptr<common::dCollection>
QvUtilsGen::ReturnRangeDomain(const platform::host::Layer& pFeatLayer,
                              std::string_view sDomainName) const
{
    const gdb::Domain domain =
        DomainOfLayer(*this, pFeatLayer, sDomainName, gdb::DomainType::Range);
    auto collection = std::make_shared<common::dCollection>();
    // The limits are stored as whole numbers, so any fraction in the domain is lost to the
    // tooltips and to textCheck. The keys must stay "Min" and "Max", as those readers ask for them
    // by name.
    collection->Add(Variant(Variant(domain.minValue).ToLong()), "Min");
    collection->Add(Variant(Variant(domain.maxValue).ToLong()), "Max");
    return collection;
}

bool QvUtilsGen::AddtoCombo(const common::dCollection& dCol, platform::ui::Control& cboBox,
                            bool bUseKey, std::string_view sDefaultValue) const
{
    try {
        // Entries are appended to whatever the box already holds; a caller that refills a box has
        // to clear it first. If an exception cuts the loop short, the entries added so far remain.
        for (const std::string& key : dCol.ReturnKeys())
            cboBox.AddItem(bUseKey ? key : dCol.GetValueString(key));
        // Selecting index 0 needs at least one entry, so an empty list is left without a
        // selection.
        if (cboBox.ListCount() > 0) {
            if (!sDefaultValue.empty())
                modUtils::cboSetText(cboBox, sDefaultValue);
            else
                cboBox.SetListIndex(0);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void QvUtilsGen::AddtoCheck(const common::dCollection& dCollDomain,
                            platform::ui::Control& chkBox) const
{
    chkBox.SetToolTipText(RangeTip(dCollDomain));
}

void QvUtilsGen::SetTxtToolTip(const common::dCollection& dCollDomain,
                               platform::ui::Control& txtBox) const
{
    txtBox.SetToolTipText(RangeTip(dCollDomain));
}

// Shows the limits straight from the domain, fractions included, whereas SetTxtToolTip shows the
// whole numbers held in a collection.
void QvUtilsGen::SetTextBoxToolTip(platform::ui::Control& oCtl,
                                   const platform::gdb::Domain& pDomain) const
{
    oCtl.SetToolTipText("Range: (" + Variant(pDomain.minValue).ToString() + " to " +
                        Variant(pDomain.maxValue).ToString() + ")");
}

bool QvUtilsGen::textCheck(const common::dCollection& dCollDomain,
                           platform::ui::Control& txtBox) const
{
    const std::string text = txtBox.Text();
    // An empty box is accepted without a message, so clearing a field is not treated as a wrong
    // entry.
    if (text.empty())
        return false;
    const Variant value(text);
    std::string message;
    if (!value.IsNumeric()) {
        message = "The value is not a number";
    } else {
        const double number = value.ToDouble();
        // Beyond 32 bits the number is compared as it is; within, as the whole number it reads.
        const double whole = std::abs(number) <= 2147483647.0 ? double(value.ToLong()) : number;
        // Both limits are themselves allowed. With Min 1 and Max 5, an entry of 5 stays, while 6
        // sets the message for the maximum.
        if (whole < dCollDomain.GetValue("Min").ToLong())
            message = "The value is less than the minimum";
        else if (whole > dCollDomain.GetValue("Max").ToLong())
            message = "The value is greater than the maximum";
    }
    // The message doubles as the verdict: while it is empty the text is left alone, otherwise the
    // user is told and the entry is removed.
    if (!message.empty()) {
        platform::ui::MsgBox(message, platform::ui::kOkOnly, "Corelane");
        txtBox.SetText("");
    }
    return false;
}

std::int32_t QvUtilsGen::pDomainSetCboBox(platform::ui::Control& oBox,
                                          const platform::gdb::Domain& pDomain,
                                          std::string_view sDefaultValue) const
{
    const std::int32_t count = pDomain.CodeCount();
    // A domain without codes leaves the box as it was, because this return comes before Clear.
    if (count <= 0)
        return count;
    oBox.Clear();
    for (const auto& code : pDomain.codes)
        oBox.AddItem(code.name);
    if (!sDefaultValue.empty()) {
        modUtils::cboSetText(oBox, sDefaultValue);
    } else {
        // Without a default a blank entry is added last and selected, so no code is chosen on the
        // user's behalf. Three codes give four entries with index 3 selected, yet the returned
        // count stays 3.
        oBox.AddItem("");
        oBox.SetListIndex(oBox.ListCount() - 1);
    }
    return count;
}

// Reads month, day and year in that order and tells whether they form a real date. Each output
// pointer may be null, and strSep serves both as input and as output.
bool QvUtilsGen::ChkDate(std::string_view strDate, std::int16_t* iYear, std::int16_t* iMonth,
                         std::int16_t* iDay, std::string* strSep) const
{
    std::string separator = strSep ? *strSep : std::string();
    // The separator must not be empty: find would then match at position 0 and erase nothing, and
    // the splitting loop would never end. The one actually used is handed back through strSep.
    if (separator.empty())
        separator = "/";
    if (strSep)
        *strSep = separator;
    std::vector<std::string> parts;
    std::string rest(strDate);
    for (std::size_t at; (at = rest.find(separator)) != std::string::npos;) {
        parts.push_back(rest.substr(0, at));
        rest.erase(0, at + separator.size());
    }
    // What follows the last separator is a part too, so two separators make the three parts
    // needed. "1/2" gives two parts and fails.
    parts.push_back(rest);
    if (parts.size() != 3)
        return false;
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const Variant part(parts[i]);
        // The dot is tested apart from IsNumeric because "1.5" is a number but no day or month.
        if (!part.IsNumeric() || parts[i].find('.') != std::string::npos || part.ToDouble() > 10000)
            return false;
        numbers[i] = part.ToInteger();
    }
    const int month = numbers[0], day = numbers[1];
    int year = numbers[2];
    // The outputs are written before the calendar checks, so they may hold new values although the
    // result is false. They receive the numbers as typed: a year of 96 is reported as 96, not
    // 1996.
    if (iMonth)
        *iMonth = static_cast<std::int16_t>(month);
    if (iDay)
        *iDay = static_cast<std::int16_t>(day);
    if (iYear)
        *iYear = static_cast<std::int16_t>(year);
    if (month < 1 || month > 12)
        return false;
    // Short years belong to the 1900s: "2/29/96" is checked as 1996, a leap year, and passes. A
    // year of 0 becomes 1900 and falls just below the accepted range.
    if (year < 100)
        year += 1900;
    // Every year of the calendar is a year: the range does not end with a fixed year.
    if (year < 1901 || year > 9999)
        return false;
    // The year has its century by now, which the February rule depends on.
    int lastDay = 31;
    if (month == 2)
        lastDay = IsLeapYear(year) ? 29 : 28;
    else if (month == 4 || month == 6 || month == 9 || month == 11)
        lastDay = 30;
    return day >= 1 && day <= lastDay;
}

// Returns how many domains were added. A missing source gives 0, as there is nothing to copy, and
// is tested first, so it also decides when both are null. A missing target or an exception gives
// -1.
std::int32_t QvUtilsGen::CopyDomains(const WorkspacePtr& pFromWorkSpace,
                                     const WorkspacePtr& pToWorkSpace) const
{
    try {
        if (!pFromWorkSpace)
            return 0;
        if (!pToWorkSpace)
            return -1;
        std::int32_t added = 0;
        for (const auto& domain : pFromWorkSpace->Domains()) {
            // Matching goes by name alone: a domain already in the target is kept even if its
            // codes or limits differ, and it is not counted.
            if (pToWorkSpace->FindDomain(domain.name))
                continue;
            pToWorkSpace->AddDomain(domain);
            ++added;
        }
        return added;
    } catch (const std::exception&) {
        // The count is lost here, and domains added before the failure are not taken out again by
        // this method.
        return -1;
    }
}

} // namespace framework
