/*
 * Translates between the labels shown in the XML Creator's lists and the numeric codes a
 * configuration stores. Four fixed tables hold the pairs, and the functions at the end pick a
 * table and search it in one direction. Each table is built on the first call that needs it and
 * then shared by const reference for the rest of the run. A new kind needs one entry in its table,
 * and both directions then know it.
 */
#include "viewer/DefinitionCodes.h"

namespace leafscope
{

// Compares the characters and not the pointers, with case and blanks counting: Tin gives 4 and tin
// gives -1. Callers must test for -1 and not for zero, since 0 is a real code in three of the
// lists.
std::int16_t CodeList::Code(std::string_view label) const
{
    for (const Entry& entry : entries)
        if (label == entry.label)
            return entry.code;
    return -1;
}

// A code without a label does not survive a round trip: 99 becomes the text "-1", and Code turns
// that into -1, so the 99 is lost.
std::string CodeList::Label(std::int16_t code) const
{
    for (const Entry& entry : entries)
        if (entry.code == code)
            return entry.label;
    return "-1";
}

// The entries stand in display order, so a position in the list is not a code: Tin is the fourth
// entry with code 4, and CoverageAnnotation follows it with code 3.
const CodeList& LayerTypes()
{
    // The framework's own layer types 10 to 13 are offered too: a configuration uses them for
    // tables and mixed kinds, and a list without them would turn them into another type.
    static const CodeList list{{{"Feature", 0},
                                {"Raster", 1},
                                {"RasterCatalog", 2},
                                {"Tin", 4},
                                {"CoverageAnnotation", 3},
                                {"Graphics", 5},
                                {"Group", 6},
                                {"NimbrelMap", 7},
                                {"CadFeature", 8},
                                {"Cad", 9},
                                {"Table", 10},
                                {"FeatureLayerOrTable", 11},
                                {"RasterLayerOrTable", 12},
                                {"AnyLayer", 13}}};
    return list;
}

// The codes have gaps: 2 to 6 have no entry here, so their label is "-1".
const CodeList& FeatureTypes()
{
    static const CodeList list{{{"Simple", 1},
                                {"Simple Junction", 7},
                                {"Simple Edge", 8},
                                {"Complex Junction", 9},
                                {"Complex Edge", 10},
                                {"Annotation", 11},
                                {"Coverage Annotation", 12},
                                {"Dimension", 13}}};
    return list;
}

// Common shapes come first, whatever their code: Multipoint is fourth with code 2, and Null, with
// code 0, comes last. Choosing Polygon stores 4.
const CodeList& ShapeTypes()
{
    static const CodeList list{{{"Point", 1},
                                {"Polyline", 3},
                                {"Polygon", 4},
                                {"Multipoint", 2},
                                {"Line", 13},
                                {"CircularArc", 14},
                                {"EllipticArc", 16},
                                {"Bezier3Curve", 15},
                                {"Path", 6},
                                {"Ring", 11},
                                {"Envelope", 5},
                                {"Any", 7},
                                {"Bag", 17},
                                {"MultiPatch", 9},
                                {"TriangleStrip", 18},
                                {"TriangleFan", 19},
                                {"Ray", 20},
                                {"Sphere", 21},
                                {"Null", 0}}};
    return list;
}

// Covers the codes 0 to 8 without a gap, but Integer leads with code 1 and SmallInteger, code 0,
// is fifth.
const CodeList& FieldTypes()
{
    static const CodeList list{{{"Integer", 1},
                                {"Double", 3},
                                {"String", 4},
                                {"Date", 5},
                                {"SmallInteger", 0},
                                {"Single", 2},
                                {"OID", 6},
                                {"Geometry", 7},
                                {"Blob", 8}}};
    return list;
}

// A code has meaning only together with its list: 1 is Raster, Simple, Point or Integer depending
// on the function asked, so the code and label functions of one kind must be used as a pair.
std::int16_t LayerTypeCode(std::string_view label) { return LayerTypes().Code(label); }
std::int16_t FeatureTypeCode(std::string_view label) { return FeatureTypes().Code(label); }
std::int16_t ShapeTypeCode(std::string_view label) { return ShapeTypes().Code(label); }
std::int16_t FieldTypeCode(std::string_view label) { return FieldTypes().Code(label); }
std::string LayerTypeLabel(std::int16_t code) { return LayerTypes().Label(code); }
std::string FeatureTypeLabel(std::int16_t code) { return FeatureTypes().Label(code); }
std::string ShapeTypeLabel(std::int16_t code) { return ShapeTypes().Label(code); }
std::string FieldTypeLabel(std::int16_t code) { return FieldTypes().Label(code); }

} // namespace leafscope
