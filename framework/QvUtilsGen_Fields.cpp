/*
 * Builds the fields, datasets, feature classes and tables that a definition needs in a store.
 * CreateDatasetFeatureClass prepares its fields through CreateFeatureClassFields, which takes the
 * shape column from CreateGeometryField and the id column from CreateField, and then makes the
 * class. CreateWorkspaceFeatureClass expects finished fields, so a caller runs
 * CreateFeatureClassFields first. Several methods correct their arguments in place, so a caller
 * should pass copies of what it wants to keep. Failures end in an empty result or false, some of
 * them after a message to the user.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsSup.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/gdb/Domain.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <cmath>

namespace framework
{

namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;

// The characters a feature-class name cannot hold.
constexpr std::string_view kInvalidNameCharacters = "!~#$%^&*()-+= `/?><,';:\"";

// Called from catch blocks, so an exception from the message box must not get out: it would
// replace the empty result that the caller is waiting for.
void Inform(const std::string& text, const std::string& title)
{
    try {
        platform::ui::MsgBox(text, platform::ui::kOkOnly | platform::ui::kInformation, title);
    } catch (const std::exception&) {
        // the empty result tells the caller
    }
}

// An empty name passes this test, so a caller that cannot use one has to check for it separately.
bool HasInvalidCharacter(std::string_view name)
{
    return name.find_first_of(kInvalidNameCharacters) != std::string_view::npos;
}

const char* ClassIdOf(std::int32_t featureType)
{
    switch (featureType) {
    case 1:
        return "korvaneGeoDatabase.Feature";
    case 7:
        return "korvaneGeoDatabase.SimpleJunctionFeature";
    case 8:
        return "korvaneGeoDatabase.SimpleEdgeFeature";
    case 9:
        return "korvaneGeoDatabase.ComplexJunctionFeature";
    case 10:
        return "korvaneGeoDatabase.ComplexEdgeFeature";
    default:
        return "";
    }
}

// Feature types 7 to 10 have a counterpart in the platform; all other numbers, 0 and 1 among them,
// make a simple class.
gdb::FeatureType PlatformFeatureType(std::int32_t featureType)
{
    switch (featureType) {
    case 7:
        return gdb::FeatureType::SimpleJunction;
    case 8:
        return gdb::FeatureType::SimpleEdge;
    case 9:
        return gdb::FeatureType::ComplexJunction;
    case 10:
        return gdb::FeatureType::ComplexEdge;
    default:
        return gdb::FeatureType::Simple;
    }
}

} // namespace

// The result holds the workspace together with the name, so it keeps the workspace open for the
// class that is made in the dataset next.
std::optional<QvUtilsGen::FeatureDatasetRef>
QvUtilsGen::CreateDataset(std::string_view Name, const WorkspacePtr& WorkSpace,
                          const platform::geometry::SpatialReference* pSR) const
{
    if (!WorkSpace)
        return std::nullopt;
    try {
        geometry::SpatialReference reference = geometry::SpatialReference::Unknown();
        // A reference that is passed in is used as it is. The origin and the precisions below are
        // set only for the unknown reference that takes its place.
        if (pSR) {
            reference = *pSR;
        } else {
            reference.SetFalseOriginAndUnits(-1000000, -1000000, 1);
            reference.SetZPrecision({0, 21474.83645});
            reference.SetMPrecision({-1000000, 21474.83645});
        }
        WorkSpace->CreateFeatureDataset(std::string(Name), reference);
        return FeatureDatasetRef{WorkSpace, std::string(Name)};
    } catch (const std::exception& e) {
        Inform(e.what(), "createDataset");
        return std::nullopt;
    }
}

std::string QvUtilsGen::CleanFeatureClassName(std::string_view sName) const
{
    // A name with no listed character is returned unchanged, without a call to pUtilsSup.
    if (!HasInvalidCharacter(sName))
        return std::string(sName);
    return pUtilsSup()->StringReplaceCharsIndiv(sName, kInvalidNameCharacters, "");
}

QvUtilsGen::FeatureClassPtr
QvUtilsGen::CreateWorkspaceFeatureClass(const WorkspacePtr& pFeatureWorkspace, std::string& sName,
                                        const platform::gdb::Fields& pFields,
                                        std::int32_t intFeatureType) const
{
    try {
        // The cleaned name is written back to the caller, who learns in this way what the class is
        // really called. It is tested again before use, and a name with nothing left or with a
        // listed character still in it gives no class.
        sName = CleanFeatureClassName(sName);
        if (!pFeatureWorkspace || sName.empty() || HasInvalidCharacter(sName))
            return nullptr;
        const bool geodatabase = pFeatureWorkspace->Kind() != gdb::WorkspaceKind::ShapefileFolder;
        return pFeatureWorkspace->CreateFeatureClass(
            sName, pFields, PlatformFeatureType(intFeatureType), "", geodatabase ? sName : "");
    } catch (const std::exception&) {
        // No message is shown here, unlike in CreateDatasetFeatureClass; the null pointer is the
        // only sign of failure.
        return nullptr;
    }
}

// Adjusts the feature and geometry types to each other, fills in the class id and makes sure that
// the fields include a shape and an id column. The types, the id, the fields and the grid size are
// all changed in the caller's variables. Returns false only for feature type 11, and then the
// fields are untouched.
bool QvUtilsGen::CreateFeatureClassFields(
    std::int32_t& featType, std::int32_t& geomType, std::optional<platform::gdb::Fields>& pFields,
    std::string& pCLSID, std::string_view OIDFldName, std::string_view ShpFldName,
    std::shared_ptr<const platform::geometry::SpatialReference> SpatialRef, bool bHasM, bool bHasZ,
    double& GridSize) const
{
    // 7 stands for any shape where definitions are compared, but a class to be created needs a
    // definite one, and that is 1, a point.
    if (geomType == 7)
        geomType = 1;
    // A class id that is already given means that the types are settled, and they are left alone.
    // Otherwise the feature type decides the geometry: 7 forces 1, while 8 and 10 force 3,
    // whatever was asked for.
    if (pCLSID.empty()) {
        if (featType == 0)
            featType = 1;
        switch (featType) {
        case 1:
            if (geomType == 13)
                geomType = 3;
            break;
        case 7:
            geomType = 1;
            break;
        case 8:
        case 10:
            geomType = 3;
            break;
        case 11:
            return false; // annotation classes are not made here
        default:
            break;
        }
        pCLSID = ClassIdOf(featType);
    }
    const auto oidField = [&] {
        return CreateField(OIDFldName, 6, "object identifer", nullptr, true, 0, 0);
    };
    // Runs only after the types are adjusted, and because it captures by reference it sees the
    // corrected geometry type. A grid size of 0 is replaced in the caller's variable on the way.
    const auto shapeField = [&] {
        return CreateGeometryField(geomType, GridSize, 0, bHasM, bHasZ, SpatialRef, ShpFldName);
    };
    if (!pFields) {
        pFields.emplace();
        if (auto shape = shapeField())
            pFields->Add(*shape);
        if (auto oid = oidField())
            pFields->Add(*oid);
        return true;
    }
    // With fields given, only what is missing is added, behind the caller's own columns. The kind
    // of a column decides, not its name, so an id column under another name counts.
    bool hasOid = false, hasShape = false;
    for (const auto& field : *pFields) {
        hasOid = hasOid || field.type == gdb::FieldType::OID;
        hasShape = hasShape || field.type == gdb::FieldType::Geometry;
        if (hasOid && hasShape)
            break;
    }
    if (!hasOid)
        if (auto oid = oidField())
            pFields->Add(*oid);
    if (!hasShape)
        if (auto shape = shapeField())
            pFields->Add(*shape);
    return true;
}

// Does for a class inside a dataset what CreateFeatureClassFields and CreateWorkspaceFeatureClass
// do together for one at the top of a workspace.
QvUtilsGen::FeatureClassPtr QvUtilsGen::CreateDatasetFeatureClass(
    const FeatureDatasetRef* pFDS, std::string& strName, std::int32_t& featType,
    std::int32_t& geomType, std::optional<platform::gdb::Fields>& pFields, std::string& pCLSID,
    std::string_view OIDFldName, std::string_view ShpFldName,
    std::shared_ptr<const platform::geometry::SpatialReference> SpatialRef, bool bHasM, bool bHasZ,
    double* GridSize) const
{
    try {
        strName = CleanFeatureClassName(strName);
        if (HasInvalidCharacter(strName) || !pFDS || !pFDS->workspace)
            return nullptr;
        // Without a reference of its own the class takes that of the dataset. This has to happen
        // before the fields are built, because the shape column stores the reference and the grid
        // size is worked out from it.
        if (!SpatialRef)
            SpatialRef = pFDS->workspace->FeatureDatasetSpatialReference(pFDS->name);
        // A null pointer counts as 0, which lets CreateGeometryField choose the size; the choice
        // is then not reported back. With a pointer, the caller receives the size even if no class
        // is made.
        double gridSize = GridSize ? *GridSize : 0.0;
        const bool made = CreateFeatureClassFields(featType, geomType, pFields, pCLSID, OIDFldName,
                                                   ShpFldName, SpatialRef, bHasM, bHasZ, gridSize);
        if (GridSize)
            *GridSize = gridSize;
        if (!made)
            return nullptr;
        // A shapefile keeps no alias.
        const bool geodatabase = pFDS->workspace->Kind() != gdb::WorkspaceKind::ShapefileFolder;
        return pFDS->workspace->CreateFeatureClass(strName, *pFields, PlatformFeatureType(featType),
                                                   pFDS->name, geodatabase ? strName : "");
    } catch (const std::exception& e) {
        Inform(e.what(), "createDatasetFeatureClass");
        return nullptr;
    }
}

// Replaces a grid size of 0 by one that suits the reference and writes it back; any other size is
// used as given.
std::optional<platform::gdb::Field> QvUtilsGen::CreateGeometryField(
    std::int32_t geomType, double& GridSize, std::int32_t avgNumPts, bool hasM, bool hasZ,
    std::shared_ptr<const platform::geometry::SpatialReference> SpatialRef,
    std::string_view ShpFldName) const
{
    try {
        if (GridSize == 0.0) {
            GridSize = 5000;
            if (SpatialRef && SpatialRef->IsGeographic()) {
                GridSize = 10;
            } else if (SpatialRef && SpatialRef->IsProjected()) {
                const auto domain = SpatialRef->Domain();
                const double longer = std::max(std::abs(domain.Width()), std::abs(domain.Height()));
                // A fiftieth of the longer side of the domain, but at least 5000: a side of
                // 1,000,000 gives 20,000, while 100,000 would give 2,000 and is raised to 5,000.
                GridSize = std::max(longer / 50.0, 5000.0);
            }
        }
        (void)avgNumPts; // the stores keep no such hint
        gdb::GeometryDef definition;
        // The number is taken over without a check, so callers must pass one that the platform's
        // geometry type knows.
        definition.geometryType = static_cast<geometry::GeometryType>(geomType);
        definition.hasM = hasM;
        definition.hasZ = hasZ;
        definition.spatialReference = SpatialRef;
        definition.gridSize = GridSize;
        return CreateField(ShpFldName, 7, "", &definition, true, 0, 0);
    } catch (const std::exception& e) {
        Inform(e.what(), "createGeometryField");
        return std::nullopt;
    }
}

std::optional<platform::gdb::Field>
QvUtilsGen::CreateField(std::string_view strName, std::int32_t FieldType,
                        std::string_view strAliasName, const platform::gdb::GeometryDef* geoDef,
                        bool blnNullable, std::int32_t intLength, std::int32_t intPrecision) const
{
    try {
        // The exception is caught at the end of this method, so a type outside 0 to 11 shows a
        // message and returns an empty optional.
        if (FieldType < 0 || FieldType > 11)
            throw platform::Error(platform::errors::kInvalidArgument, "QvUtilsGen.CreateField",
                                  "The field type " + std::to_string(FieldType) + " of the field " +
                                      std::string(strName) + " is not known.");
        gdb::Field field;
        field.name = std::string(strName);
        field.type = static_cast<gdb::FieldType>(FieldType);
        field.aliasName = strAliasName.empty() ? field.name : std::string(strAliasName);
        // The flag is not applied to an id column, which keeps the setting a new field has, even
        // though CreateFeatureClassFields passes true for it.
        if (field.type != gdb::FieldType::OID)
            field.nullable = blnNullable;
        // A shape column takes its definition and ignores length and precision; every other type
        // takes these two and ignores the definition.
        if (field.type != gdb::FieldType::Geometry) {
            field.length = intLength;
            field.precision = intPrecision;
        } else if (geoDef) {
            field.geometryDef = *geoDef;
        }
        return field;
    } catch (const std::exception& e) {
        Inform(e.what(), "createField");
        return std::nullopt;
    }
}

// Unlike CreateField, this one chooses sizes by type when none is given. The unnamed flag has no
// effect, so a caller that cares about null values sets nullable on the result, as
// AddMissingFields does.
std::optional<platform::gdb::Field>
QvUtilsGen::CreateIField(std::string_view strName, std::int32_t FieldType,
                         std::string_view strAliasName, const platform::gdb::GeometryDef* geoDef,
                         bool, std::int32_t intLength, std::int32_t intPrecision,
                         std::int32_t intScale, const platform::gdb::Domain* pDomain) const
{
    try {
        if (FieldType < 0 || FieldType > 11)
            throw platform::Error(platform::errors::kInvalidArgument, "QvUtilsGen.CreateIField",
                                  "The field type " + std::to_string(FieldType) + " of the field " +
                                      std::string(strName) + " is not known.");
        gdb::Field field;
        field.name = std::string(strName);
        field.aliasName = strAliasName.empty() ? field.name : std::string(strAliasName);
        field.type = static_cast<gdb::FieldType>(FieldType);
        // A shape column is finished here; it gets neither a domain nor a size.
        if (field.type == gdb::FieldType::Geometry) {
            if (geoDef)
                field.geometryDef = *geoDef;
            return field;
        }
        if (pDomain)
            field.domainName = pDomain->name;
        // Types 0 and 1 take their number of digits from the length argument, with 2 and 4 as
        // fallbacks. AddMissingFields clears these fallbacks again when the definition has no
        // width.
        switch (FieldType) {
        case 0:
            field.precision = intLength > 0 ? intLength : 2;
            break;
        case 1:
            field.precision = intLength != 0 ? intLength : 4;
            break;
        case 2:
        case 3:
            // For 2 and 3 the precision and scale count, and the length is fixed by the type.
            // Precision 15 and scale 2 for type 3 are kept and the length becomes 8; a precision
            // of 0 would become 8.
            field.precision = intPrecision > 0 ? intPrecision : 8;
            field.scale = intScale > 0 ? intScale : 0;
            field.length = FieldType == 2 ? 4 : 8;
            break;
        default:
            field.length = intLength > 0 ? intLength : 8;
            break;
        }
        return field;
    } catch (const std::exception& e) {
        Inform(e.what(), "createField");
        return std::nullopt;
    }
}

// Builds a new field and copies the properties below one by one. Alias, nullable flag, default
// value and geometry definition are not among them and stay as a new field has them.
platform::gdb::Field QvUtilsGen::RenamepField(const platform::gdb::Field& pField,
                                              std::string_view sName) const
{
    gdb::Field field;
    field.name = std::string(sName);
    field.type = pField.type;
    field.domainName = pField.domainName;
    field.editable = pField.editable;
    field.length = pField.length;
    field.precision = pField.precision;
    field.scale = pField.scale;
    field.required = pField.required;
    return field;
}

// Writes each definition as name, type, width and decimals joined by commas: a double Q2 of width
// 14 with 2 decimals becomes Q2,3,14,2. Null entries are left out, and a null collection gives an
// empty list.
std::vector<std::string> QvUtilsGen::QvFields2cFields(const QvFields* pQvFields) const
{
    std::vector<std::string> specifications;
    if (!pQvFields)
        return specifications;
    for (const auto& field : *pQvFields) {
        if (!field)
            continue;
        const std::string name = field->Name().empty() ? field->TagName() : field->Name();
        specifications.push_back(name + "," + std::to_string(field->FieldType()) + "," +
                                 std::to_string(field->FieldWidth()) + "," +
                                 std::to_string(field->Decimals()));
    }
    return specifications;
}

// Null for the fields is allowed and creates the table from an empty list, which is how
// CreateFeatureLayerFromQvLayer calls it before it adds the columns itself.
QvUtilsGen::TablePtr QvUtilsGen::CreatepTableWithQvFields(const WorkspacePtr& pWorkSpace,
                                                          std::string_view sTableName,
                                                          const QvFields* pQvFields) const
{
    try {
        return CreatepTable(pWorkSpace, sTableName, QvFields2cFields(pQvFields));
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool QvUtilsGen::AddField2ITable(const TablePtr& pTable,
                                 std::optional<platform::gdb::Field>* pField) const
{
    if (!pTable)
        return false;
    try {
        std::optional<gdb::Field> local;
        // Refers to the caller's optional if there is one and to the local one otherwise. The text
        // field of length 255 made for an empty optional therefore reaches the caller too, even
        // when the table then refuses it.
        std::optional<gdb::Field>& field = pField ? *pField : local;
        if (!field)
            field = gdb::Field::Make("NFld", gdb::FieldType::String, 255);
        pTable->AddField(*field);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Without a reference the four limits are left as they were and the result is still true, so the
// caller has to set them beforehand.
bool QvUtilsGen::GetSpatialDomain(const platform::geometry::SpatialReference* pSpRef, double& xMin,
                                  double& xMax, double& yMin, double& yMax) const
{
    if (!pSpRef)
        return true;
    const auto domain = pSpRef->Domain();
    xMin = domain.xMin;
    xMax = domain.xMax;
    yMin = domain.yMin;
    yMax = domain.yMax;
    return true;
}

} // namespace framework
