#pragma once

#include "tools/shell/RequestCommand.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace batch::engine
{

class BatchForm;

/// The steps a batch chain is made of; each is one worker of the engine (BatchSteps.h).
enum class StepKind {
    Recondition,
    BuildWalls,
    FillSinks,
    FlowDirection,
    FlowAccumulation,
    StreamDefinition,
    StreamSegmentation,
    CatchmentGrid,
    CatchmentPolygons,
    DrainageLine,
    AdjointCatchment,
    DrainagePoint,
    ShadedRelief
};

/// One step of a chain: its worker, the status text shown before it, the title of its message
/// boxes, the text that names it when it fails, and the message it shows, titled with its title,
/// when the grid of an earlier step is missing (result -99; nothing shown when empty).
struct ChainStep {
    StepKind kind;
    std::string status;
    std::string title;
    std::string failure;
    std::string missingInput = {};
};

/// The grid the fill step fills: the walled DEM, the reconditioned DEM or the raw DEM.
enum class FillInput { Walled, Reconditioned, RawDem };

/// A configuration parameter the click reads into the dialog: its function and name, the number
/// taken when it is empty or no number, and where it shows: a box showing the number's text, an
/// option chosen unless the number is 0 (the other one otherwise), or an option chosen when it is
/// exactly 1 (the other one otherwise).
struct ParameterRead {
    enum class Shows { Number, ChosenUnlessZero, ChosenWhenOne };
    std::string function;
    std::string parameter;
    double fallback = 0;
    Shows shows = Shows::Number;
    std::string control;
    std::string otherControl;
};

/// One line of a run log: its label and the control whose text (a combo's entry, a box as typed)
/// or choice ("True"/"False") follows it.
struct LogLine {
    std::string label;
    std::string control;
};
/// A section of a run log: an optional heading in capitals and its lines.
struct LogSection {
    std::string heading;
    std::vector<LogLine> lines;
};

/// What tells one batch option from another, as data: the command's members, its layer request,
/// the parameters its click reads, its dialog and the dialog's tables, its chain of steps, its run
/// log, and the switches by which the steps differ between options. The engine (BatchCommand,
/// BatchSteps, BatchRunLog) runs every option from its record.
struct BatchOption {
    // The command's members.
    std::string caption;
    std::string category;
    std::string message;
    std::string name;
    std::string tooltip;

    /// The layer request: its ten lists, its field definitions and its title (the title of the
    /// driver's messages).
    tools::shell::LayerRequest request;
    std::string requestTitle;
    /// The function whose "HelpTopic" is the command's help topic.
    std::string helpFunction;

    /// The parameters the click reads into the dialog, in order.
    std::vector<ParameterRead> parameters;
    /// Whether a click clears the outer-wall flag (the chains that build walls).
    bool clearsOuterWall = false;
    /// The library's one instance of the option's dialog.
    std::function<std::shared_ptr<BatchForm>()> dialog;

    /// The step switches. The fill step's surface; whether the flow-direction and accumulation
    /// grids are the layers chosen for "FlowDirGrid" and "FlowAccGrid" (read once before the
    /// first step) instead of results of the run; whether the raw DEM may be left unset (then the
    /// relief is not made).
    FillInput fillInput = FillInput::Walled;
    bool flowGridsFromLayers = false;
    bool rawDemOptional = false;

    /// The chain and the driver's closing texts. The cancel text is the one every step's own Esc
    /// says, so that a run cancelled in any step ends in the same words; the box that shows it
    /// bears the title of the step cancelled.
    std::vector<ChainStep> steps;
    std::string successText;
    std::string failureText;
    std::string cancelText;

    /// The run log: its file stem, its title line and its sections.
    std::string logStem;
    std::string logTitle;
    std::vector<LogSection> logSections;
};

} // namespace batch::engine
