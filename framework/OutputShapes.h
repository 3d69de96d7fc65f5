// What shape an output class of a layer request is made with.
#pragma once

#include <cstdint>
#include <string>

namespace framework
{

class QvLayer;

/// The host's geometry-type codes a layer definition may name.
constexpr std::int32_t kAnyShape = 7;

/// Whether a geometry-type code names one shape features can have (point, multipoint,
/// polyline, polygon, multipatch).
bool NamesShape(std::int32_t shapeType) noexcept;
/// The shape of a geometry-type code in words ("polygon").
std::string ShapeName(std::int32_t shapeType);

/// Makes the definition an output of a request uses agree with what the command writes
/// (requested): a definition that names no shape takes the command's. Returns why the run
/// cannot go on, naming the output, when the definition would make a class of another shape, or
/// without the Z values the command writes; "" when it can.
std::string ReconcileOutputShape(QvLayer& definition, const QvLayer& requested);

/// Why a feature class cannot be created for the definition (it names no shape: any class made
/// would refuse the command's features, or drop what they carry); "" when it can be.
std::string CreationShapeRefusal(QvLayer& definition);

} // namespace framework
