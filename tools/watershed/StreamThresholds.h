#pragma once

#include <optional>
#include <string>

/// The rules of the "Stream Thresholds" dialog, without the dialog: each of the big and the
/// small stream threshold is shown as a number of cells and as an area in square kilometres,
/// and the two boxes of a pair are kept consistent through the square kilometres per cell.
namespace tools::watershed::StreamThresholds
{

/// The four boxes.
enum class Box { CellsBig, AreaBig, CellsSmall, AreaSmall };

/// What the boxes hold, and whether the box each box's accepted value is converted into is
/// enabled (a disabled pair is never rewritten).
struct Boxes {
    std::string cellsBig, areaBig, cellsSmall, areaSmall;
    bool bigEnabled = true;
    bool smallEnabled = true;
};

/// The outcome of leaving a box: a refusal (the entry stays and keeps the focus), a failure of
/// the check itself (its description, the entry accepted as typed), or the text written into
/// the pair's other box.
struct Verdict {
    std::optional<std::string> refusal;
    std::optional<std::string> failure;
    std::optional<std::string> converted;
};

inline constexpr const char* kTitle = "Stream Threshold";
inline constexpr const char* kNotPositive =
    "Enter a numeric value greater than zero for the threshold!";
inline constexpr const char* kNotAboveSmall =
    "Enter a numeric value greater than the small threshold!";
inline constexpr const char* kNotBelowBig = "Enter a numeric value less than the big threshold!";

/// The check of a box left by the user: a number above 0, then above the small threshold's box
/// of the same unit (big boxes) or below the big one's (small boxes). An accepted area becomes
/// cells as the exact quotient by dCF; accepted cells become an area as the whole number of
/// cells (halves to even) times dCF. Numbers are written with up to 15 significant digits.
Verdict Validate(Box box, const Boxes& boxes, double dCF);

/// A number of cells as the command reads a box: the text's value rounded to a whole number,
/// halves to even; nothing for a text that is no number.
std::optional<double> WholeCells(const std::string& text);

} // namespace tools::watershed::StreamThresholds
