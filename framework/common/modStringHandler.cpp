#include "framework/common/modStringHandler.h"

#include "framework/common/QvError.h"

namespace framework::common::modStringHandler
{

namespace
{

constexpr std::size_t kMaxCount = 32767;

[[noreturn]] void Overflow(std::string_view procedure)
{
    throw QvError(kOverflowError, std::string(procedure), "Overflow");
}

} // namespace

std::int16_t SplitToArray(std::string_view text, std::string_view separator,
                          std::vector<std::string>& pieces)
{
    if (separator.empty() || separator.size() > kMaxCount)
        Overflow("SplitToArray");
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string_view::npos;
         found = text.find(separator, start)) {
        // Positions are 16-bit in the original: a text this long cannot be cut.
        if (text.size() > kMaxCount || result.size() + 1 >= kMaxCount)
            Overflow("SplitToArray");
        result.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    result.emplace_back(text.substr(start));
    pieces = std::move(result);
    return static_cast<std::int16_t>(pieces.size());
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement)
{
    std::vector<std::string> pieces;
    SplitToArray(text, find, pieces);
    std::string result = pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        result += replacement;
        result += pieces[i];
    }
    return result;
}

} // namespace framework::common::modStringHandler
