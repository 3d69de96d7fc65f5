/*
 * Computes flood flows from regression equations. OpenDatabase reads states, regions, parameters,
 * statistics and coefficients into linked objects and checks the links between them. LoadProject
 * then takes an XML document, finds its state and regions among those objects, evaluates the
 * equations per region and adds the results up by area weight into a QrfScenario. So the database
 * has to be opened first, or no state is found. Both methods build their result in locals and
 * store it in the members at the end, which leaves the project unchanged when they throw.
 * PredictionIntervals later works from the per-region flows and errors the scenario kept.
 */
#include "platform/outside/QrfProject.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/db/Connection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <pugixml.hpp>

namespace platform::outside
{

namespace
{

constexpr const char* kSource = "libQuiverelDB.qrfProject";
/// The one-sided 95 % normal quantile: a 90 % prediction interval.
constexpr double kInterval = 1.645;

[[noreturn]] void Fail(const std::string& text)
{
    throw Error(errors::kInvalidArgument, kSource, text);
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Upper(std::string text)
{
    // The character goes through unsigned char because std::toupper is undefined for negative
    // values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

/// The database file of an open text: what stands before ";PWD=" (any case).
std::string DatabasePath(const std::string& text)
{
    // Upper changes no lengths, so a position found in the upper-case copy also fits the original
    // text: "flows.mdb;pwd=x" gives "flows.mdb".
    const auto at = Upper(text).find(";PWD=");
    return Trim(at == std::string::npos ? text : text.substr(0, at));
}

/// A number of a document's attribute; nothing when it is empty or no number.
bool ReadNumber(const std::string& text, double& value)
{
    const std::string trimmed = Trim(text);
    if (!com::IsNumericText(trimmed))
        return false;
    value = com::Variant(trimmed).ToDouble();
    // Infinity or NaN counts as unreadable. The value may already be overwritten by then, so
    // callers go by the returned flag.
    return std::isfinite(value);
}

// Null and empty cells take the fallback. OpenDatabase passes 0, so a statistic without SEP loads
// normally and is refused later, when PredictionIntervals is asked for.
double NumberOr(const com::Variant& value, double fallback)
{
    return value.IsNull() || value.IsEmpty() ? fallback : value.ToDouble();
}

std::string TextOf(const com::Variant& value)
{
    return value.IsNull() || value.IsEmpty() ? std::string() : Trim(value.ToString());
}

// Holds references to the connection and the path, so it must not outlive either. The table name
// passed to Rows serves the error text alone; the SQL names its table itself.
struct Tables {
    db::Connection& db;
    const std::string& file;
    std::unique_ptr<db::Recordset> Rows(const std::string& table, const std::string& sql)
    {
        try {
            return db.Query(sql);
        } catch (const Error& e) {
            throw Error(errors::kIo, kSource,
                        "The regression database " + file + " has no usable table " + table + ": " +
                            e.Description());
        }
    }
};

} // namespace

std::vector<std::array<double, 2>> QrfScenario::PredictionIntervals() const
{
    std::vector<std::array<double, 2>> intervals(m_flows.size(), {0.0, 0.0});
    for (std::size_t r = 0; r < m_regions.size(); ++r)
        for (std::size_t j = 0; j < m_flows.size(); ++j) {
            // Both indexes follow the first region's order of statistics, because LoadProject
            // filled these arrays in that order.
            const double sep = m_regionSeps[r][j];
            if (sep == 0)
                Fail("No prediction interval: the statistic " +
                     m_regions[0].region->depVars[j].name + " of the region " +
                     m_regions[r].region->name + " has no standard error of prediction.");
            const double q = m_regionFlows[r][j];
            // Each region's own limits are weighted and summed, rather than a limit being taken of
            // the combined flow. With weight 1, q 100 and SEP 0.2 the limits are 100 x 10^-0.329 =
            // 46.9 and 100 x 10^0.329 = 213.3.
            intervals[j][0] += m_weights[r] * q * std::pow(10.0, -kInterval * sep);
            intervals[j][1] += m_weights[r] * q * std::pow(10.0, kInterval * sep);
        }
    return intervals;
}

QrfProject::QrfProject() = default;
QrfProject::~QrfProject() = default;

void QrfProject::SetOption(const std::string& name, std::int32_t value, const std::string& section)
{
    // A repeated option is appended as a further entry; the earlier one stays.
    m_options.emplace_back(section + "/" + name, value);
}

void QrfProject::OpenDatabase(const std::string& text)
{
    const std::string path = DatabasePath(text);
    std::unique_ptr<db::Connection> connection;
    try {
        connection = db::Connection::Open(path);
    } catch (const Error& e) {
        // The message carries the trimmed path and not the text passed in, which may hold a
        // password.
        throw Error(errors::kIo, kSource,
                    "The regression database " + path + " could not be opened: " + e.Description());
    }
    Tables tables{*connection, path};

    // Keeps the states writable under their upper-case codes while the regions are attached; the
    // list beside it holds the same objects as const.
    std::map<std::string, std::shared_ptr<QrfState>> byCode;
    std::vector<std::shared_ptr<const QrfState>> states;
    for (auto rows =
             tables.Rows("States", "SELECT statecode, state FROM States ORDER BY statecode");
         !rows->IsEOF(); rows->MoveNext()) {
        auto state = std::make_shared<QrfState>();
        state->code = TextOf(rows->Value(0));
        state->name = TextOf(rows->Value(1));
        // Rows without a code are passed over, and of codes that differ only in case the first is
        // kept.
        if (!state->code.empty() && byCode.emplace(Upper(state->code), state).second)
            states.push_back(state);
    }

    std::map<std::int32_t, std::shared_ptr<QrfRegion>> regions;
    for (auto rows = tables.Rows("REGIONS", "SELECT ID, STATECODE, NAME FROM REGIONS ORDER BY ID");
         !rows->IsEOF(); rows->MoveNext()) {
        auto region = std::make_shared<QrfRegion>();
        region->id = rows->Value(0).ToLong();
        region->name = TextOf(rows->Value(2));
        const auto state = byCode.find(Upper(TextOf(rows->Value(1))));
        // A region of an unknown state never enters the map, so its rows in the later tables are
        // skipped too. For a repeated ID the first region stays, and the later rows of that ID
        // belong to it.
        if (state != byCode.end() && regions.emplace(region->id, region).second)
            state->second->regions.push_back(region);
    }

    for (auto rows = tables.Rows(
             "[PARAMETERS ]", "SELECT ID, PARAMETER, REGIONID, MINVALUE, MAXVALUE, UNITS, ISAREA "
                              "FROM [PARAMETERS ] ORDER BY REGIONID, ID");
         !rows->IsEOF(); rows->MoveNext()) {
        const auto region = regions.find(rows->Value(2).ToLong());
        if (region == regions.end())
            continue;
        QrfParameter parameter;
        parameter.id = rows->Value(0).ToLong();
        parameter.code = parameter.label = TextOf(rows->Value(1));
        parameter.minimum = NumberOr(rows->Value(3), 0);
        parameter.maximum = NumberOr(rows->Value(4), 0);
        parameter.units = TextOf(rows->Value(5));
        parameter.isArea = NumberOr(rows->Value(6), 0) != 0;
        region->second->parameters.push_back(std::move(parameter));
    }

    for (auto rows =
             tables.Rows("DEPVARS", "SELECT REGIONID, SEQ, NAME, RETURNPERIOD, B0, SEE, SEP, EST, "
                                    "EQYEARS FROM DEPVARS ORDER BY REGIONID, SEQ");
         !rows->IsEOF(); rows->MoveNext()) {
        const auto region = regions.find(rows->Value(0).ToLong());
        if (region == regions.end())
            continue;
        QrfDepVar depVar;
        depVar.seq = rows->Value(1).ToLong();
        depVar.name = TextOf(rows->Value(2));
        depVar.returnPeriod = float(NumberOr(rows->Value(3), 0));
        depVar.b0 = NumberOr(rows->Value(4), 0);
        depVar.see = NumberOr(rows->Value(5), 0);
        depVar.sep = NumberOr(rows->Value(6), 0);
        depVar.est = NumberOr(rows->Value(7), 0);
        depVar.eqYears = NumberOr(rows->Value(8), 0);
        // The query's order by SEQ becomes the order of depVars, and through the first region the
        // order of a scenario's result arrays.
        region->second->depVars.push_back(std::move(depVar));
    }

    // Coefficients come last because each is checked against the statistics and parameters already
    // loaded for its region.
    for (auto rows =
             tables.Rows("COEFFICIENTS", "SELECT REGIONID, SEQ, PARAMETERID, B, TRANSFORM FROM "
                                         "COEFFICIENTS ORDER BY REGIONID, SEQ, PARAMETERID");
         !rows->IsEOF(); rows->MoveNext()) {
        const auto region = regions.find(rows->Value(0).ToLong());
        if (region == regions.end())
            continue;
        const std::int32_t seq = rows->Value(1).ToLong();
        auto& depVars = region->second->depVars;
        const auto depVar = std::find_if(depVars.begin(), depVars.end(),
                                         [&](const QrfDepVar& d) { return d.seq == seq; });
        const std::string transform = Upper(TextOf(rows->Value(4)));
        QrfCoefficient coefficient;
        coefficient.parameterId = rows->Value(2).ToLong();
        coefficient.b = NumberOr(rows->Value(3), 0);
        coefficient.log10 = transform == "LOG10";
        const auto& parameters = region->second->parameters;
        // An empty transform counts as NONE. Refusing unknown parameter IDs here is what lets
        // LoadProject use its parameter lookup without testing for the end.
        if (depVar == depVars.end() ||
            (!coefficient.log10 && transform != "NONE" && !transform.empty()) ||
            std::none_of(parameters.begin(), parameters.end(),
                         [&](const QrfParameter& p) { return p.id == coefficient.parameterId; }))
            throw Error(errors::kIo, kSource,
                        "The regression database " + path + " has a coefficient of region " +
                            std::to_string(region->first) + " and statistic " +
                            std::to_string(seq) +
                            " that names no statistic, parameter or "
                            "transform (LOG10 or NONE) it holds.");
        depVar->coefficients.push_back(coefficient);
    }

    // Nothing above touches the members, so a failed read leaves the previously opened database in
    // use.
    m_states = std::move(states);
    m_open = true;
}

// Compares without regard to case or surrounding blanks. Before a database is opened the list is
// empty and the result is null.
std::shared_ptr<const QrfState> QrfProject::State(const std::string& code) const
{
    const std::string wanted = Upper(Trim(code));
    for (const auto& state : m_states)
        if (Upper(state->code) == wanted)
            return state;
    return nullptr;
}

void QrfProject::LoadProject(const std::string& document)
{
    pugi::xml_document xml;
    if (!xml.load_string(document.c_str()))
        Fail("The QRFproject text is not a well-formed document.");
    // A missing root gives a null node, whose child is null as well, so one test covers both.
    const pugi::xml_node project = xml.child("QRFproject");
    const pugi::xml_node scenarioNode = project.child("QRFScenario");
    if (!project || !scenarioNode)
        Fail("The text is not a QRFproject document with a QRFScenario.");
    const std::string stateCode = Trim(project.attribute("state").value());
    const auto state = State(stateCode);
    if (!state)
        Fail("The state " + stateCode + " is not in the regression database.");

    auto scenario = std::make_shared<QrfScenario>();
    if (!ReadNumber(scenarioNode.attribute("area").value(), scenario->m_area) ||
        scenario->m_area <= 0)
        Fail("The scenario's area is not a positive number.");

    std::vector<pugi::xml_node> regionNodes;
    for (const auto node : scenarioNode.children("QRFRegion")) {
        const std::string name = Trim(node.attribute("name").value());
        std::shared_ptr<const QrfRegion> region;
        // The document may name a region by its exact name or by its ID written as text; the first
        // match in ID order wins.
        for (const auto& candidate : state->regions)
            if (candidate->name == name || std::to_string(candidate->id) == name) {
                region = candidate;
                break;
            }
        if (!region)
            Fail("The region " + name + " is not a region of the state " + stateCode + ".");
        if (region->depVars.empty())
            Fail("The region " + name + " has no flow statistics.");
        // The area is a placeholder until the next loop. Regions and nodes are pushed together, so
        // index r means the same region in both lists.
        scenario->m_regions.push_back({region, 0.0});
        regionNodes.push_back(node);
    }
    if (regionNodes.empty())
        Fail("The scenario has no region.");

    // The regions' shares of the area; a region alone takes it all.
    double areaSum = 0;
    for (std::size_t r = 0; r < regionNodes.size(); ++r) {
        auto& entry = scenario->m_regions[r];
        const auto area =
            std::find_if(entry.region->parameters.begin(), entry.region->parameters.end(),
                         [](const QrfParameter& p) { return p.isArea; });
        if (area == entry.region->parameters.end())
            Fail("The region " + entry.region->name + " has no area parameter.");
        // The attribute that holds a region's area is named by the code of its area parameter.
        const bool read =
            ReadNumber(regionNodes[r].attribute(area->code.c_str()).value(), entry.area);
        // With several regions a missing area would leave the weights undefined; a single region
        // can fall back on the scenario's area.
        if (!read && regionNodes.size() > 1)
            Fail("The region " + entry.region->name + " has no area " + area->code + ".");
        if (!read)
            entry.area = scenario->m_area;
        areaSum += entry.area;
    }
    // Written as a negation so that NaN is refused along with zero and negative sums before the
    // division.
    if (!(areaSum > 0))
        Fail("The regions' areas add up to 0.");
    // Areas 30 and 10 give weights 0.75 and 0.25. A single region gets exactly 1, whatever area
    // the document states for it.
    for (const auto& entry : scenario->m_regions)
        scenario->m_weights.push_back(regionNodes.size() > 1 ? entry.area / areaSum : 1.0);

    // The first region decides which statistics are reported and in what order.
    const auto& statistics = scenario->m_regions[0].region->depVars;
    const std::size_t n = statistics.size();
    for (const auto& statistic : statistics)
        scenario->m_returnPeriods.push_back(statistic.returnPeriod);
    scenario->m_flows.assign(n, 0.0);
    scenario->m_standardErrors.assign(n, 0.0);
    scenario->m_equivalentYears.assign(n, 0.0);
    scenario->m_predictionErrors.assign(n, 0.0);
    scenario->m_estimationErrors.assign(n, 0.0);
    for (std::size_t r = 0; r < regionNodes.size(); ++r) {
        const QrfRegion& region = *scenario->m_regions[r].region;
        const double w = scenario->m_weights[r];
        std::vector<double> flows, seps;
        for (std::size_t j = 0; j < n; ++j) {
            // Other regions are matched by statistic name, since their SEQ numbers may differ. A
            // statistic they hold beyond the first region's is left out; one they lack fails the
            // whole document.
            const auto depVar =
                std::find_if(region.depVars.begin(), region.depVars.end(),
                             [&](const QrfDepVar& d) { return d.name == statistics[j].name; });
            if (depVar == region.depVars.end())
                Fail("The region " + region.name + " has no statistic " + statistics[j].name + ".");
            double log10Q = depVar->b0;
            for (const auto& term : depVar->coefficients) {
                const auto parameter =
                    std::find_if(region.parameters.begin(), region.parameters.end(),
                                 [&](const QrfParameter& p) { return p.id == term.parameterId; });
                double x = 0;
                // Each region's equation gets the scenario's full area, not the region's share, as
                // if the whole area lay in that region. The shares enter through the weights
                // below.
                if (parameter->isArea)
                    x = scenario->m_area;
                else if (!ReadNumber(regionNodes[r].attribute(parameter->code.c_str()).value(), x))
                    Fail("The region " + region.name + " has no value of " + parameter->code + ".");
                // Zero and negative values are refused only for log10 terms; a term that uses the
                // value itself takes them as they are.
                if (term.log10 && !(x > 0))
                    Fail("The value of " + parameter->code + " in the region " + region.name +
                         " has no logarithm.");
                // With B0 2 and one log10 term of B 0.5 at x = 100, the sum is 2 + 0.5 x 2 = 3 and
                // the flow 10^3 = 1000.
                log10Q += term.b * (term.log10 ? std::log10(x) : x);
            }
            const double q = std::pow(10.0, log10Q);
            const double spread = std::log(10.0) * depVar->sep;
            flows.push_back(q);
            seps.push_back(depVar->sep);
            // Flows are weighted after leaving log space, so this is an arithmetic mean: 100 and
            // 200 with weights 0.75 and 0.25 give 125.
            scenario->m_flows[j] += w * q;
            scenario->m_standardErrors[j] += w * depVar->see;
            scenario->m_estimationErrors[j] += w * depVar->est;
            scenario->m_equivalentYears[j] += w * depVar->eqYears;
            // Turns SEP from log10 units into percent before weighting. For SEP 0.2 the spread is
            // 0.4605, its square 0.2121, and the result 100 x sqrt(1.2362 - 1) = 48.6.
            scenario->m_predictionErrors[j] +=
                w * 100.0 * std::sqrt(std::exp(spread * spread) - 1.0);
        }
        scenario->m_regionFlows.push_back(std::move(flows));
        scenario->m_regionSeps.push_back(std::move(seps));
    }
    // Replaces the earlier scenario instead of adding to it. Callers that still hold the old
    // pointer keep a valid object.
    m_scenarios = {scenario};
}

void RegisterRegressionLibrary(com::ComponentRegistry& registry)
{
    // The registry gets a factory, and each call of it makes a separate project with no database
    // open.
    registry.Register(QrfProject::kProgId,
                      [] { return com::ObjectPtr(std::make_shared<QrfProject>()); });
}

} // namespace platform::outside
