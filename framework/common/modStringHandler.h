#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Splitting of delimited texts (layer request lists, configuration paths, key=value lists) and
/// substring replacement, as every deliverable carries them.
namespace framework::common::modStringHandler
{

/// Cuts text at every occurrence of separator (exact, left to right, no overlap) into pieces
/// 0..count-1, keeping empty pieces; returns the count (at least 1). Throws QvError 6
/// "Overflow" for an empty separator, more than 32,767 pieces, or a text or separator longer
/// than 32,767 characters.
std::int16_t SplitToArray(std::string_view text, std::string_view separator,
                          std::vector<std::string>& pieces);

/// text with every occurrence of find replaced, left to right without overlap. Throws like
/// SplitToArray for an empty find text.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);

} // namespace framework::common::modStringHandler
