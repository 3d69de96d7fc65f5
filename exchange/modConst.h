#pragma once

#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace framework
{
class QvProgWorkMgr;
}
namespace platform::host
{
class Application;
}

/// The module shared by the commands of Shuttleway9: the framework binding, the library's
/// constants, its message boxes and the walks through the configuration's exchange functions.
namespace exchange::modConst
{

inline constexpr std::string_view kLibraryName = "Shuttleway9";
inline constexpr std::string_view kCategory = "Shuttleway9";
inline constexpr std::string_view kConfigFileName = "QuellithTools.xml";
inline constexpr std::string_view kFrameworkProgId = "Corelane9.QvProgWorkMgr";
inline constexpr std::string_view kMsgNotLoaded = "Corelane is not loaded.";
inline constexpr const char* kCrLf = "\r\n";

/// The folder of the library file, ending in one separator.
std::string LibraryFolder();

/// Binds the framework extension of the host and loads the configuration file of that name from
/// the library's folder; true when a configuration name came back. False, without a message,
/// when the host has no framework extension.
bool initApp(const std::shared_ptr<platform::host::Application>& pApp, std::string_view sXmlName);

/// A message box with an OK button (or the given style) and no title unless one is given.
int Message(std::string_view text, int style = 0, std::string_view title = {});

/// The time of day in seconds, with fractions (the processing times of the log).
double SecondsOfDay();

/// The text and number of the error in flight: "<number>, <description>".
std::string ErrorText(std::exception_ptr error);

/// The dialog help action of the exchange dialogs: the help file of the library's configuration
/// (the configuration "NerinConfig" when the library's has none), shown through the host's help
/// at the topic; a message box with the topic when there is no help file. Never throws.
void ShowDialogHelp(std::intptr_t hWnd, framework::QvProgWorkMgr* manager, std::string_view topic);

// ---- The configuration's exchange functions (walked in code: no name becomes a path) -------

/// The element of the library's configuration function of that name; nothing when missing.
platform::xml::XmlNode FunctionNode(std::string_view function);
/// The first element child named name (ignoring case when bIgnoreCase) of a node.
platform::xml::XmlNode ChildNamed(const platform::xml::XmlNode& parent, std::string_view name,
                                  bool bIgnoreCase = false);
/// The first element child named name whose attribute TagName is tagName (exact names).
platform::xml::XmlNode ChildWithTag(const platform::xml::XmlNode& parent, std::string_view name,
                                    std::string_view tagName);
/// The text of a parameter of a configuration function; "" when either is missing.
std::string FunctionParam(std::string_view function, std::string_view param);
/// Writes the text of an existing parameter element of a function; false when there is none.
bool SetFunctionParam(std::string_view function, std::string_view param, std::string_view text);
/// Writes the text of a parameter of an existing function, adding the parameter's element when
/// the function has none; false when there is no such function.
bool PutFunctionParam(std::string_view function, std::string_view param, std::string_view text);

// ---- Conversions as the configuration texts need them -------------------------------------

/// Whether the text reads as a number (blanks, sign, decimal point and exponent allowed).
bool IsNumeric(std::string_view text);
/// The number of a numeric text rounded to an integer (halves to even).
std::int64_t RoundedNumber(std::string_view text);
std::string UCase(std::string_view text);
std::string Trim(std::string_view text);

} // namespace exchange::modConst
