#pragma once

#include "platform/geometry/Envelope.h"

#include <optional>
#include <string>

namespace platform::geometry
{

/// What a coordinate system measures in.
enum class SpatialReferenceKind { Unknown = 0, Geographic = 1, Projected = 2 };

/// A storage grid for one axis group: a false origin and the number of storage steps per map
/// unit (so the resolution is 1 / units).
struct Precision {
    double falseOrigin = 0.0;
    double units = 10000.0;
    friend bool operator==(const Precision&, const Precision&) = default;
};

/// A coordinate system with its storage domains. The coordinate system itself is held as WKT and
/// read through OGR; the XY, Z and M domains (false origin, steps per unit, tolerance) are ours,
/// because the formats we store in keep none. An "unknown" reference has no coordinate system,
/// metres as its unit, and fixed default domains.
class SpatialReference
{
  public:
    /// No coordinate system; linear unit "metre", default domains.
    static SpatialReference Unknown();
    /// From an EPSG code, e.g. 32633 or 4326. Throws platform::Error for an unknown code.
    static SpatialReference FromEpsg(int code);
    /// From WKT (either dialect, as in a projection file) or any text OGR accepts ("EPSG:4326").
    /// Empty text gives Unknown(). Throws platform::Error when the text is not a coordinate system.
    static SpatialReference FromWkt(const std::string& wkt);
    /// From a projection file (".prj"). Throws platform::Error when it cannot be read or parsed.
    static SpatialReference FromFile(const std::string& path);

    SpatialReferenceKind Kind() const noexcept { return m_kind; }
    bool IsProjected() const noexcept { return m_kind == SpatialReferenceKind::Projected; }
    bool IsGeographic() const noexcept { return m_kind == SpatialReferenceKind::Geographic; }
    /// The coordinate system's name; "Unknown" when there is none.
    const std::string& Name() const noexcept { return m_name; }
    /// WKT 1 text; empty for an unknown reference.
    const std::string& Wkt() const noexcept { return m_wkt; }
    /// The EPSG code of the system, 0 when it has none.
    int Epsg() const noexcept { return m_epsg; }

    /// Linear unit of a projected or unknown system ("metre", "US survey foot") and metres per
    /// unit; for a geographic system the angular unit ("degree") and radians per unit.
    const std::string& UnitName() const noexcept { return m_unitName; }
    double UnitFactor() const noexcept { return m_unitFactor; }
    /// Metres per unit of a projected or unknown system; throws platform::Error for a
    /// geographic one, whose unit is an angle.
    double MetresPerUnit() const;

    /// The vertical unit in metres per unit, when the system names one.
    std::optional<double> ZMetresPerUnit() const noexcept { return m_zMetresPerUnit; }
    void SetZMetresPerUnit(std::optional<double> metresPerUnit)
    {
        m_zMetresPerUnit = metresPerUnit;
    }

    /// XY storage grid: false origin (x, y) and steps per unit.
    double FalseOriginX() const noexcept { return m_falseX; }
    double FalseOriginY() const noexcept { return m_falseY; }
    double XYUnits() const noexcept { return m_xyUnits; }
    double XYResolution() const noexcept { return 1.0 / m_xyUnits; }
    /// Throws platform::Error when units is not positive.
    void SetFalseOriginAndUnits(double falseX, double falseY, double xyUnits);
    /// The XY domain: from the false origin over 2^31 - 2 storage steps on each axis.
    Envelope Domain() const noexcept;
    /// Sets the false origin to the lower-left corner and the units so the larger side fits the
    /// domain. Throws platform::Error for an empty or inverted rectangle.
    void SetDomain(double xMin, double xMax, double yMin, double yMax);
    /// The area the coordinate system is meant for, in its own coordinates (the bounds of its
    /// EPSG area of use, projected); none when the system names no area or is unknown.
    std::optional<Envelope> AreaOfUse() const;
    double XYTolerance() const noexcept { return m_xyTolerance; }
    void SetXYTolerance(double tolerance);

    const Precision& ZPrecision() const noexcept { return m_z; }
    const Precision& MPrecision() const noexcept { return m_m; }
    void SetZPrecision(Precision precision);
    void SetMPrecision(Precision precision);

    /// True when both describe the same coordinate system (domains are not compared).
    bool IsSameSystem(const SpatialReference& other) const;

    friend bool operator==(const SpatialReference&, const SpatialReference&) = default;

  private:
    SpatialReference() = default;
    void UseDefaultDomains();

    SpatialReferenceKind m_kind = SpatialReferenceKind::Unknown;
    std::string m_name = "Unknown";
    std::string m_wkt;
    int m_epsg = 0;
    std::string m_unitName = "metre";
    double m_unitFactor = 1.0;
    std::optional<double> m_zMetresPerUnit;
    double m_falseX = 0.0, m_falseY = 0.0, m_xyUnits = 1.0;
    double m_xyTolerance = 0.001;
    Precision m_z{-100000.0, 10000.0};
    Precision m_m{-100000.0, 10000.0};
};

} // namespace platform::geometry
