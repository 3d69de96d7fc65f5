/*
 * Settles the shape of an output class before it is made. ReconcileOutputShape compares the
 * configured definition with the command's request and may fill in the definition's shape;
 * CreationShapeRefusal then looks at the definition alone. Both report a refusal as text, with an
 * empty string meaning go on.
 */
#include "framework/OutputShapes.h"

#include "framework/QvLayer.h"

namespace framework
{

namespace
{

std::string Named(QvLayer& definition)
{
    return "\"" + definition.Name() + "\" (" + definition.TagName() + ")";
}

} // namespace

bool NamesShape(std::int32_t shapeType) noexcept
{
    // Codes 5 to 8 fall outside, so kAnyShape (7) counts as naming no shape, while 9 is accepted.
    return (shapeType >= 1 && shapeType <= 4) || shapeType == 9;
}

std::string ShapeName(std::int32_t shapeType)
{
    switch (shapeType) {
    case 1:
        return "point";
    case 2:
        return "multipoint";
    case 3:
        return "polyline";
    case 4:
        return "polygon";
    case 9:
        return "multipatch";
    default:
        return "geometry type " + std::to_string(shapeType);
    }
}

std::string ReconcileOutputShape(QvLayer& definition, const QvLayer& requested)
{
    // Inputs, layers other than feature layers and a definition that is itself the request have
    // nothing to reconcile.
    if (&definition == &requested || requested.ForInput() || requested.LayerType() != FeatureLayer)
        return {};
    const std::int32_t written = requested.ShapeType();
    if (NamesShape(written)) {
        // With 7 defined and 4 written the definition becomes 4; with 1 defined and 4 written it
        // stays 1 and the run is refused.
        if (!NamesShape(definition.ShapeType()))
            definition.SetShapeType(written);
        else if (definition.ShapeType() != written)
            return "The configuration defines the output " + Named(definition) + " with " +
                   ShapeName(definition.ShapeType()) + " features, but the command writes " +
                   ShapeName(written) + " features.";
    }
    // The check goes one way: a definition with Z accepts a command without it. A shape taken over
    // above remains set even when this refuses.
    if (requested.hasZ() == E_Has && definition.hasZ() != E_Has)
        return "The configuration defines the output " + Named(definition) +
               " without Z values, but the command writes Z values.";
    return {};
}

std::string CreationShapeRefusal(QvLayer& definition)
{
    if (NamesShape(definition.ShapeType()))
        return {};
    return "The output " + Named(definition) +
           " cannot be created: neither the command nor the configuration names the shape of its "
           "features.";
}

} // namespace framework
