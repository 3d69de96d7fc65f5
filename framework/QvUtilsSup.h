#pragma once

#include "framework/FileSysFuncs.h"
#include "platform/com/Object.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui
{
class Control;
class Form;
} // namespace platform::ui

namespace framework
{

/// The framework's text, list, path, file, log and date helpers for every deliverable (reached
/// through the framework manager and the GIS helper, which share one instance). Stateless.
class QvUtilsSup : public platform::com::Object
{
  public:
    /// True when sFileName holds none of the characters of Char2Check (ignoring case); an empty
    /// set stands for !~#$%^&*()-+= `/?><,';:" .
    bool FileNameOk(std::string_view sFileName, std::string_view Char2Check = {}) const;
    /// True when any character of strChk occurs in strOrg.
    bool ContainChar(std::string_view strOrg, std::string_view strChk,
                     bool bCaseSensitive = false) const;
    /// Every character of strOrgChars in turn replaced by strNewChar.
    std::string StringReplaceCharsIndiv(std::string_view strOrg, std::string_view strOrgChars,
                                        std::string_view strNewChar) const;
    /// The logged-on user's name.
    std::string GetUserName() const;
    /// The first control of the form named sControlName ignoring case, or nullptr.
    platform::ui::Control* GetFormControl(const platform::ui::Form& oForm,
                                          std::string_view sControlName) const;
    void cboSetText(platform::ui::Control& cboList, std::string_view aText) const;
    std::string GetPathNameWithBackSlash(std::string_view strPath) const;
    std::string GetPathNameWithoutBackSlash(std::string_view strPath) const;
    std::string ReturnTempPath() const;
    std::int32_t ReturnLength(std::string_view FileName) const;
    std::string ReturnPath(std::string_view PathFile) const;
    bool DelDir(std::string_view Dirpath) const;
    bool DelDirFiles(std::string_view Dirpath) const;
    bool DelFile(std::string_view FilePath) const;
    bool DirExists(std::string_view Dirpath) const;
    bool DoesFileExist(std::string_view fname) const;
    std::string GetFileName(std::string_view filespec) const;
    /// See FileSysFuncs::NukeDir: guarded, never outside the folder the caller owns.
    void NukeDir(std::string_view dirName, std::string_view ownedRoot = {}) const;
    std::vector<std::string> GetAllFiles(std::string_view inPath, std::int16_t iType) const;
    /// Shows the error being handled (call it inside a catch block).
    void ShowErrorMsg(std::string_view RoutineName) const;
    void WriteToLog(std::string_view strMsg, std::int16_t iFileHd = 0) const;
    std::string GetXMLMapName(std::string_view strMapName) const;
    bool HasSameBaseName(std::string_view sName, std::string_view sNameToCompare) const;
    std::string GetDatasetBaseName(std::string_view DatasetName, std::string_view Qualifier,
                                   std::string& OwnerName) const;
    std::string GetDatasetBaseName(std::string_view DatasetName,
                                   std::string_view Qualifier = ".") const;
    /// Splits strIn at strToken into strArray (empty items kept); returns the count. Throws
    /// QvError 6 for an empty token.
    std::int16_t StringParser(std::string_view strIn, std::string_view strToken,
                              std::vector<std::string>& strArray) const;
    std::string StringReplaceChars(std::string_view strIn, std::string_view StrRemove,
                                   std::string_view strReplace) const;
    /// Occurrences of strChar in strIn; -1 when they cannot be counted.
    std::int16_t StringCharCnt(std::string_view strIn, std::string_view strChar) const;
    /// Reads xmin, ymin, xmax, ymax from a delimited text; false unless all four are numbers
    /// (outputs of earlier items keep their new values).
    bool GetEnvelopXYs(double& xMin, double& yMin, double& xMax, double& yMax,
                       std::string_view strIn, std::string_view sDel = ",") const;
    /// The items of strIn sorted (descending unless bAccending), joined again with sDM.
    std::string SortDelimitedString(std::string_view strIn, std::string_view sDM = ",",
                                    bool bAccending = false) const;
    /// Selection sort of List[min..max], ascending, exact comparison.
    void SelectionsortString(std::vector<std::string>& List, std::int32_t min,
                             std::int32_t max) const;
    /// Parts of the current local time, read in one clock reading.
    struct DateTimeParts {
        std::int16_t iYr = 0, iMon = 0, iDay = 0, iHr = 0, iMin = 0, iSec = 0;
    };
    /// The stamp year, month, day, hour, minute, second of the current local time (month to
    /// minute padded to two digits when bPad0; the second never); parts also given back.
    std::string getDateTimeAsString(bool bPad0 = false, DateTimeParts* parts = nullptr) const;
    /// The same stamp for given parts (the clock-free core).
    static std::string FormatDateTimeStamp(const DateTimeParts& parts, bool bPad0);

  private:
    FileSysFuncs m_files;
};

} // namespace framework
