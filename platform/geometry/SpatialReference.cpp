/*
 * Builds coordinate systems from EPSG codes, text or projection files by way of OGR, and keeps
 * each one as text plus plain fields for name, code, kind and units. The code and file readers
 * both end in FromWkt, which fills the fields and then sets the default domains, because the XY
 * tolerance depends on kind and unit. No OGR object is kept: AreaOfUse and IsSameSystem read the
 * system again from the stored code or text. An empty text stands for the unknown system, and
 * refused arguments end in a platform::Error.
 */
#include "platform/geometry/SpatialReference.h"

#include "platform/com/Error.h"

#include <cpl_conv.h>
#include <fstream>
#include <memory>
#include <ogr_spatialref.h>
#include <sstream>

namespace platform::geometry
{

namespace
{

constexpr const char* kSource = "platform.geometry.SpatialReference";
// 2^31 - 2 storage steps along one side of the domain. Domain and SetDomain must share the figure,
// or a rectangle that was set would not be the one read back.
constexpr double kDomainSteps = 2147483646.0;

[[noreturn]] void Fail(std::int32_t number, std::string description)
{
    throw platform::Error(number, kSource, std::move(description));
}

// When neither form can be written the result is empty, which the class takes as having no
// coordinate system.
std::string ToWkt1(const OGRSpatialReference& srs)
{
    char* text = nullptr;
    const char* options[] = {"FORMAT=WKT1_GDAL", nullptr};
    if (srs.exportToWkt(&text, options) != OGRERR_NONE || text == nullptr) {
        CPLFree(text);
        // Some systems have no WKT 1 form; the WKT 2 text still carries them.
        const char* wkt2[] = {"FORMAT=WKT2_2019", nullptr};
        // The first buffer is already freed, so the pointer is cleared: a second export that fails
        // must not leave it to be read and freed again below.
        text = nullptr;
        srs.exportToWkt(&text, wkt2);
    }
    std::string result = text ? text : "";
    CPLFree(text);
    return result;
}

} // namespace

SpatialReference SpatialReference::Unknown()
{
    SpatialReference sr;
    sr.UseDefaultDomains();
    return sr;
}

SpatialReference SpatialReference::FromEpsg(int code)
{
    OGRSpatialReference srs;
    if (code <= 0 || srs.importFromEPSG(code) != OGRERR_NONE)
        Fail(errors::kInvalidArgument,
             "EPSG code " + std::to_string(code) + " is not a known coordinate system.");
    return FromWkt(ToWkt1(srs));
}

// A match from the EPSG database replaces the parsed system, so the search comes before the fields
// are read: they must describe the system whose text is stored.
SpatialReference SpatialReference::FromWkt(const std::string& wkt)
{
    if (wkt.find_first_not_of(" \t\r\n") == std::string::npos)
        return Unknown();
    OGRSpatialReference srs;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (srs.SetFromUserInput(wkt.c_str()) != OGRERR_NONE)
        Fail(errors::kInvalidArgument,
             "The text \"" + wkt.substr(0, 60) + "\" is not a coordinate system that can be read.");
    // A system known by its EPSG code keeps the code in its text, so that every store we write
    // it to (GeoPackage, projection file, PostGIS) names the code too. A projection file's text
    // names none: the database's system that is the same one takes its place.
    if (!srs.GetAuthorityCode(nullptr) && srs.AutoIdentifyEPSG() != OGRERR_NONE) {
        // FindBestMatch hands over a reference that has to be released, hence the deleter. 90 is
        // the lowest confidence accepted, and IsSame must then agree, so a merely similar system
        // is not taken.
        std::unique_ptr<OGRSpatialReference, void (*)(OGRSpatialReference*)> match(
            srs.FindBestMatch(90, "EPSG"), [](OGRSpatialReference* p) { p->Release(); });
        if (match && match->IsSame(&srs)) {
            srs = *match;
            // The assignment replaces the axis strategy together with the system, so it is set
            // again.
            srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        }
    }
    SpatialReference sr;
    sr.m_wkt = ToWkt1(srs);
    if (const char* name = srs.GetName())
        sr.m_name = name;
    const char* authority = srs.GetAuthorityName(nullptr);
    const char* codeText = srs.GetAuthorityCode(nullptr);
    if (authority && codeText && std::string(authority) == "EPSG")
        sr.m_epsg = std::atoi(codeText);
    // A local system has a linear unit as well, so its unit is read like a projected one's while
    // its kind stays Unknown.
    if (srs.IsProjected() || srs.IsLocal()) {
        sr.m_kind =
            srs.IsProjected() ? SpatialReferenceKind::Projected : SpatialReferenceKind::Unknown;
        const char* unit = nullptr;
        sr.m_unitFactor = srs.GetLinearUnits(&unit);
        sr.m_unitName = unit ? unit : "metre";
    } else if (srs.IsGeographic()) {
        sr.m_kind = SpatialReferenceKind::Geographic;
        const char* unit = nullptr;
        sr.m_unitFactor = srs.GetAngularUnits(&unit);
        sr.m_unitName = unit ? unit : "degree";
    }
    // The horizontal unit was stored above and the vertical one is added here: EPSG:2232+5703 ends
    // with 0.3048006096012192 metres per XY unit and 1.0 per Z unit. Without a vertical part the Z
    // unit stays empty.
    if (srs.IsVertical() || srs.IsCompound()) {
        const char* unit = nullptr;
        const double factor = srs.GetTargetLinearUnits("VERT_CS", &unit);
        if (factor > 0)
            sr.m_zMetresPerUnit = factor;
    }
    sr.UseDefaultDomains();
    return sr;
}

// A file that is empty or blank gives the unknown system, since FromWkt decides on the text.
SpatialReference SpatialReference::FromFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        Fail(errors::kIo, "The projection file \"" + path + "\" cannot be read.");
    std::stringstream text;
    text << in.rdbuf();
    return FromWkt(text.str());
}

void SpatialReference::UseDefaultDomains()
{
    if (m_kind == SpatialReferenceKind::Geographic) {
        m_falseX = -400.0;
        m_falseY = -400.0;
        m_xyUnits = 1e9;
        m_xyTolerance = 8.983152841195215e-09;
    } else {
        // Covers every projected coordinate on Earth at a tenth of a millimetre.
        m_falseX = -100000000.0;
        m_falseY = -100000000.0;
        m_xyUnits = 10000.0;
        // One millimetre in the map's own unit: 0.001 for metres, 0.001 / 0.3048006 = 0.00328 for
        // US survey feet. m_unitFactor must therefore be set before this runs.
        m_xyTolerance = 0.001 / (m_unitFactor > 0 ? m_unitFactor : 1.0);
    }
}

double SpatialReference::MetresPerUnit() const
{
    if (m_kind == SpatialReferenceKind::Geographic)
        Fail(errors::kInvalidArgument,
             "The coordinate system \"" + m_name + "\" is geographic and has no linear unit.");
    return m_unitFactor;
}

void SpatialReference::SetFalseOriginAndUnits(double falseX, double falseY, double xyUnits)
{
    // Written as a negation so that NaN is refused too.
    if (!(xyUnits > 0))
        Fail(errors::kInvalidArgument, "The XY units of \"" + m_name + "\" must be positive, not " +
                                           std::to_string(xyUnits) + ".");
    m_falseX = falseX;
    m_falseY = falseY;
    m_xyUnits = xyUnits;
}

Envelope SpatialReference::Domain() const noexcept
{
    const double size = kDomainSteps / m_xyUnits;
    return {m_falseX, m_falseY, m_falseX + size, m_falseY + size};
}

// The domain is a square on the longer side. For x 1000 to 5000 and y 2000 to 3000 the side is
// 4000 and the units 2147483646 / 4000 = 536870.9, so Domain reaches 5000 in x and 6000 in y.
void SpatialReference::SetDomain(double xMin, double xMax, double yMin, double yMax)
{
    const double size = std::max(xMax - xMin, yMax - yMin);
    if (!(xMax > xMin) || !(yMax > yMin))
        Fail(errors::kInvalidArgument,
             "The XY domain of \"" + m_name + "\" must have its minima below its maxima.");
    SetFalseOriginAndUnits(xMin, yMin, kDomainSteps / size);
}

std::optional<Envelope> SpatialReference::AreaOfUse() const
{
    if (m_wkt.empty())
        return std::nullopt;
    // The text we keep is WKT 1, which has no usage: the EPSG entry of the system has it.
    OGRSpatialReference system;
    system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if ((m_epsg > 0 ? system.importFromEPSG(m_epsg) : system.SetFromUserInput(m_wkt.c_str())) !=
        OGRERR_NONE)
        return std::nullopt;
    double west = 0, south = 0, east = 0, north = 0;
    // OGR gives -1000 for a bound it does not know.
    if (!system.GetAreaOfUse(&west, &south, &east, &north, nullptr) || west == -1000)
        return std::nullopt;
    // An area crossing the antimeridian is given with its west above its east.
    if (east < west)
        east += 360;
    OGRSpatialReference degrees;
    degrees.importFromEPSG(4326);
    // EPSG:4326 puts latitude first by definition, while the bounds below are passed longitude
    // first.
    degrees.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> toSystem(
        OGRCreateCoordinateTransformation(&degrees, &system));
    Envelope area;
    // The edges are densified with 21 points, because a straight edge in degrees may curve once
    // projected and reach beyond its corners.
    if (!toSystem || !toSystem->TransformBounds(west, south, east, north, &area.xMin, &area.yMin,
                                                &area.xMax, &area.yMax, 21))
        return std::nullopt;
    if (!(area.xMax > area.xMin) || !(area.yMax > area.yMin))
        return std::nullopt;
    return area;
}

void SpatialReference::SetXYTolerance(double tolerance)
{
    if (!(tolerance >= 0))
        Fail(errors::kInvalidArgument,
             "The XY tolerance of \"" + m_name + "\" must not be negative.");
    m_xyTolerance = tolerance;
}

void SpatialReference::SetZPrecision(Precision precision)
{
    if (!(precision.units > 0))
        Fail(errors::kInvalidArgument, "The Z units of \"" + m_name + "\" must be positive.");
    m_z = precision;
}

void SpatialReference::SetMPrecision(Precision precision)
{
    if (!(precision.units > 0))
        Fail(errors::kInvalidArgument, "The M units of \"" + m_name + "\" must be positive.");
    m_m = precision;
}

bool SpatialReference::IsSameSystem(const SpatialReference& other) const
{
    // Two references without a system count as the same; one with and one without do not.
    if (m_wkt.empty() || other.m_wkt.empty())
        return m_wkt.empty() && other.m_wkt.empty();
    OGRSpatialReference a, b;
    a.SetFromUserInput(m_wkt.c_str());
    b.SetFromUserInput(other.m_wkt.c_str());
    return a.IsSame(&b);
}

} // namespace platform::geometry
