#include "framework/QvUtilsSup.h"

#include "framework/SysInfo32.h"
#include "framework/common/modStringHandler.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/ui/Form.h"

#include <chrono>
#include <ctime>
#include <random>

namespace framework
{

namespace
{

constexpr std::string_view kDefaultBadChars = "!~#$%^&*()-+= `/?><,';:\"";

// The hole-moving quicksort of the original, ascending by exact comparison.
void QuicksortString(std::vector<std::string>& list, std::int32_t min, std::int32_t max,
                     std::minstd_rand& random)
{
    if (max < min)
        return;
    while (min < max) {
        std::uniform_int_distribution<std::int32_t> pick(min, max);
        const std::int32_t p = pick(random);
        const std::string pivot = list.at(static_cast<std::size_t>(p));
        auto at = [&](std::int32_t i) -> std::string& {
            return list.at(static_cast<std::size_t>(i));
        };
        at(p) = at(min);
        std::int32_t lo = min;
        std::int32_t hi = max;
        for (;;) {
            while (hi > lo && at(hi) >= pivot)
                --hi;
            if (hi <= lo) {
                at(lo) = pivot;
                break;
            }
            at(lo) = at(hi);
            ++lo;
            while (lo < hi && at(lo) < pivot)
                ++lo;
            if (lo >= hi) {
                lo = hi;
                at(hi) = pivot;
                break;
            }
            at(hi) = at(lo);
        }
        if (lo - min < max - lo) {
            QuicksortString(list, min, lo - 1, random);
            min = lo + 1;
        } else {
            QuicksortString(list, lo + 1, max, random);
            max = lo - 1;
        }
    }
}

std::string Two(int value)
{
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

} // namespace

bool QvUtilsSup::FileNameOk(std::string_view sFileName, std::string_view Char2Check) const
{
    return !ContainChar(sFileName, Char2Check.empty() ? kDefaultBadChars : Char2Check, false);
}

bool QvUtilsSup::ContainChar(std::string_view strOrg, std::string_view strChk,
                             bool bCaseSensitive) const
{
    if (strChk.empty())
        return false;
    const std::string text = bCaseSensitive ? std::string(strOrg) : modUtils::UCase(strOrg);
    const std::string chars = bCaseSensitive ? std::string(strChk) : modUtils::UCase(strChk);
    return text.find_first_of(chars) != std::string::npos;
}

std::string QvUtilsSup::StringReplaceCharsIndiv(std::string_view strOrg,
                                                std::string_view strOrgChars,
                                                std::string_view strNewChar) const
{
    std::string result(strOrg);
    for (char c : strOrgChars) {
        try {
            result = StringReplaceChars(result, std::string_view(&c, 1), strNewChar);
        } catch (const std::exception&) {
            // a character that cannot be replaced is passed over
        }
    }
    return result;
}

std::string QvUtilsSup::GetUserName() const
{
    std::string name = modUtils::Trim(SysInfo32().UserName());
    const std::size_t nul = name.find('\0');
    if (nul != std::string::npos)
        name.erase(nul);
    return name;
}

platform::ui::Control* QvUtilsSup::GetFormControl(const platform::ui::Form& oForm,
                                                  std::string_view sControlName) const
{
    const std::string wanted = modUtils::UCase(sControlName);
    for (platform::ui::Control* control : oForm.Controls())
        if (modUtils::UCase(control->Name()) == wanted)
            return control;
    return nullptr;
}

void QvUtilsSup::cboSetText(platform::ui::Control& cboList, std::string_view aText) const
{
    modUtils::cboSetText(cboList, aText);
}

std::string QvUtilsSup::GetPathNameWithBackSlash(std::string_view strPath) const
{
    return modUtils::GetPathNameWithBackSlash(strPath);
}

std::string QvUtilsSup::GetPathNameWithoutBackSlash(std::string_view strPath) const
{
    return modUtils::GetPathNameWithoutBackSlash(strPath);
}

std::string QvUtilsSup::ReturnTempPath() const { return m_files.ReturnTempPath(); }

std::int32_t QvUtilsSup::ReturnLength(std::string_view FileName) const
{
    return m_files.ReturnLength(FileName);
}

std::string QvUtilsSup::ReturnPath(std::string_view PathFile) const
{
    return m_files.ReturnPath(PathFile);
}

bool QvUtilsSup::DelDir(std::string_view Dirpath) const { return m_files.DelDir(Dirpath); }

bool QvUtilsSup::DelDirFiles(std::string_view Dirpath) const
{
    return m_files.DelDirFiles(Dirpath);
}

bool QvUtilsSup::DelFile(std::string_view FilePath) const { return m_files.DelFile(FilePath); }

bool QvUtilsSup::DirExists(std::string_view Dirpath) const { return m_files.DirExists(Dirpath); }

bool QvUtilsSup::DoesFileExist(std::string_view fname) const
{
    return m_files.DoesFileExist(fname);
}

std::string QvUtilsSup::GetFileName(std::string_view filespec) const
{
    return m_files.GetFileName(filespec);
}

void QvUtilsSup::NukeDir(std::string_view dirName, std::string_view ownedRoot) const
{
    m_files.NukeDir(dirName, ownedRoot);
}

std::vector<std::string> QvUtilsSup::GetAllFiles(std::string_view inPath, std::int16_t iType) const
{
    return m_files.GetAllFiles(inPath, iType);
}

void QvUtilsSup::ShowErrorMsg(std::string_view RoutineName) const
{
    modUtils::ShowErrorMsg(RoutineName);
}

void QvUtilsSup::WriteToLog(std::string_view strMsg, std::int16_t iFileHd) const
{
    modUtils::WriteToLog(strMsg, iFileHd);
}

std::string QvUtilsSup::GetXMLMapName(std::string_view strMapName) const
{
    return modUtils::GetXMLMapName(strMapName);
}

bool QvUtilsSup::HasSameBaseName(std::string_view sName, std::string_view sNameToCompare) const
{
    return modUtils::HasSameBaseName(sName, sNameToCompare);
}

std::string QvUtilsSup::GetDatasetBaseName(std::string_view DatasetName, std::string_view Qualifier,
                                           std::string& OwnerName) const
{
    return modUtils::GetDatasetBaseName(DatasetName, Qualifier, OwnerName);
}

std::string QvUtilsSup::GetDatasetBaseName(std::string_view DatasetName,
                                           std::string_view Qualifier) const
{
    return modUtils::GetDatasetBaseName(DatasetName, Qualifier);
}

std::int16_t QvUtilsSup::StringParser(std::string_view strIn, std::string_view strToken,
                                      std::vector<std::string>& strArray) const
{
    return common::modStringHandler::SplitToArray(strIn, strToken, strArray);
}

std::string QvUtilsSup::StringReplaceChars(std::string_view strIn, std::string_view StrRemove,
                                           std::string_view strReplace) const
{
    return common::modStringHandler::ReplaceAll(strIn, StrRemove, strReplace);
}

std::int16_t QvUtilsSup::StringCharCnt(std::string_view strIn, std::string_view strChar) const
{
    try {
        std::vector<std::string> items;
        return static_cast<std::int16_t>(StringParser(strIn, strChar, items) - 1);
    } catch (const std::exception&) {
        return -1;
    }
}

bool QvUtilsSup::GetEnvelopXYs(double& xMin, double& yMin, double& xMax, double& yMax,
                               std::string_view strIn, std::string_view sDel) const
{
    if (strIn.empty())
        return false;
    std::vector<std::string> items;
    if (StringParser(strIn, sDel, items) != 4)
        return false;
    double* outputs[] = {&xMin, &yMin, &xMax, &yMax};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!platform::com::IsNumericText(items[i]))
            return false;
        *outputs[i] = platform::com::Variant(items[i]).ToDouble();
    }
    return true;
}

std::string QvUtilsSup::SortDelimitedString(std::string_view strIn, std::string_view sDM,
                                            bool bAccending) const
{
    std::vector<std::string> items;
    StringParser(strIn, sDM, items);
    std::minstd_rand random(20000);
    QuicksortString(items, 0, static_cast<std::int32_t>(items.size()) - 1, random);
    if (!bAccending)
        std::reverse(items.begin(), items.end());
    std::string result;
    for (const std::string& item : items) {
        if (result.empty())
            result = item;
        else
            result += std::string(sDM) + item;
    }
    return result;
}

void QvUtilsSup::SelectionsortString(std::vector<std::string>& List, std::int32_t min,
                                     std::int32_t max) const
{
    for (std::int32_t i = min; i < max; ++i) {
        std::int32_t smallest = i;
        for (std::int32_t j = i + 1; j <= max; ++j)
            if (List.at(static_cast<std::size_t>(j)) < List.at(static_cast<std::size_t>(smallest)))
                smallest = j;
        std::swap(List.at(static_cast<std::size_t>(i)),
                  List.at(static_cast<std::size_t>(smallest)));
    }
}

std::string QvUtilsSup::FormatDateTimeStamp(const DateTimeParts& parts, bool bPad0)
{
    auto part = [&](int value) { return bPad0 ? Two(value) : std::to_string(value); };
    return std::to_string(parts.iYr) + part(parts.iMon) + part(parts.iDay) + part(parts.iHr) +
           part(parts.iMin) + std::to_string(parts.iSec);
}

std::string QvUtilsSup::getDateTimeAsString(bool bPad0, DateTimeParts* parts) const
{
    // One reading of the clock for all six parts, so a stamp never mixes two instants.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    DateTimeParts read;
    read.iYr = static_cast<std::int16_t>(local.tm_year + 1900);
    read.iMon = static_cast<std::int16_t>(local.tm_mon + 1);
    read.iDay = static_cast<std::int16_t>(local.tm_mday);
    read.iHr = static_cast<std::int16_t>(local.tm_hour);
    read.iMin = static_cast<std::int16_t>(local.tm_min);
    read.iSec = static_cast<std::int16_t>(local.tm_sec);
    if (parts)
        *parts = read;
    return FormatDateTimeStamp(read, bPad0);
}

} // namespace framework
