// Private to the framework: the rules of a layer request's creation rules that every kind of
// output meets (a table, a feature class in a geodatabase, a shapefile, a raster), worded by
// each output manager.
#pragma once

#include "framework/clsInputProcessor.h"

#include <cstdint>
#include <functional>
#include <string>

namespace framework::detail
{

/// The dataset an output's name found in its workspace, and how its manager words the rules
/// that decide whether it may stand there.
struct ExistingOutput {
    bool exists = false;
    std::string name;          ///< the dataset's name, as "Cannot delete layer: <name>" gives it
    std::string refusal;       ///< E_CanNotCreate: the dataset must be removed first
    bool refusalTitled = true; ///< the message carries the request's title
    std::string question;      ///< E_CreatedByBIF: whether to overwrite it
    bool cannotDeleteTitled = true;
    std::string differentName; ///< E_CannotExist: another name is needed
    std::int16_t refusedStatus = 1;
    std::function<bool()> canDelete;
    /// What letting the dataset go does (taking its layer out of the map, deleting it): left to
    /// the deferred steps, and inside the command's run put in place only when the run ends well.
    std::function<void()> release;
};

/// What a creation rule made of the dataset found: finished (the output is settled, status 0, or
/// refused with the status) or left to the manager's own steps.
struct RuleOutcome {
    bool finished = false;
    std::int16_t status = 0;
};

/// E_CanNotCreate, E_CreatedByBIF and E_CannotExist: an existing dataset is refused (its
/// refusedStatus), overwritten once the user said Yes and it can be deleted (release, deferred),
/// or makes the user choose another name (-10). Other rules are not finished here.
RuleOutcome ApplyExistenceRule(std::int16_t rule, const ExistingOutput& found,
                               const std::string& title,
                               clsInputProcessor::DeferredActions* deferred);

/// The rules for the rows of an output that stands: emptied (empty, deferred; the verbose rule
/// asks "Clear all records in <name>?" first), or appended to after "Append records to <name>?".
/// Returns 1 when the user declined, else 0. A deferred emptying may run after the processor
/// that asked for it is gone (a layer holds it until the step that replaces it), so `empty`
/// owns what it uses.
std::int16_t ApplyRowRule(std::int16_t rule, std::int64_t rows, const std::string& name,
                          const std::function<void()>& empty,
                          clsInputProcessor::DeferredActions* deferred);

} // namespace framework::detail
