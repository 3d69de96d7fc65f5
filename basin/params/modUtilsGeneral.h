#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class Cursor;
}
namespace platform::host
{
class Layer;
class StandaloneTable;
} // namespace platform::host

/// Basinkit9's general utilities: small checks, cursors over a layer's selection or all its
/// rows, and the parsers of the watershed server's "|"-separated KEY=VALUE texts.
namespace basin::params::modUtilsGeneral
{

/// True when the value equals its conversion to a 16-bit integer.
bool IsIntegerValue(const platform::com::Variant& value);
/// True when one of the library's loaded forms has that name (trimmed, any case).
bool IsFormLoaded(std::string_view sFormName);
/// True when the file's date can be read.
bool FileExists(std::string_view sPath);

/// A cursor over the layer's selected rows (bSelectedOnly True), or over all its rows when
/// none is selected; nothing is set for a layer that is neither a feature layer nor a table.
void GetRowCursor(const platform::host::Layer& pLayer,
                  std::unique_ptr<platform::gdb::Cursor>& pCursor, std::int32_t& lCount,
                  bool& bSelectedOnly);
/// The same for a stand-alone table of a map: its selected rows, or all its rows. A table whose
/// data cannot be opened passes the error on.
void GetRowCursor(const platform::host::StandaloneTable& pTable,
                  std::unique_ptr<platform::gdb::Cursor>& pCursor, std::int32_t& lCount,
                  bool& bSelectedOnly);

/// Parses a request of the server: tokens at "|"; a token holding "<?xml" goes under "xml"
/// without its first four characters; a token of exactly one "=" adds its value under its key
/// (the first value of a key stays); others are skipped. sCommand is the first token's value
/// when that token is a pair. Returns the number of entries (0 on any error); the texts are
/// limited to kMaxRequestLength characters, longer ones give 0 entries.
std::int16_t ParseSocketRequest(std::string_view sText, std::string& sCommand,
                                std::shared_ptr<framework::common::dCollection>& dParams);
/// The same without the XML token rule, for the replies the client reads.
std::int16_t ParseKeyValueReply(std::string_view sText, std::string& sCommand,
                                std::shared_ptr<framework::common::dCollection>& dParams);

/// The longest text the parsers accept: a request comes from the network.
inline constexpr std::size_t kMaxRequestLength = 16 * 1024 * 1024;

} // namespace basin::params::modUtilsGeneral

/// The procedures Basinkit9 keeps of the tool library's shared module.
namespace basin::params::modQuellithFunctions
{

/// x rounded to n significant digits, as a single-precision number (values between 0.1 and 1
/// keep n - 1 decimals, as the system always did).
float RoundToSignificantDigits(double x, std::int32_t n);

/// A cursor over the layer's selected features, or over all its features; 20003 when there
/// are none, else 0, or the error's number.
std::int32_t GetSelectionOrAllCursor(const platform::host::Layer& pFeatureLayer,
                                     std::unique_ptr<platform::gdb::Cursor>& pCursor,
                                     std::int32_t& lCount);

} // namespace basin::params::modQuellithFunctions
