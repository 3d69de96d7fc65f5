/*
 * Finds out which coordinate system a stored layer has, from two sides: what OGR reports for the
 * layer and what the store's own records say. The workspace path is first turned into something
 * OGR can open, either as it stands or as a PostgreSQL connection built from a key file. The
 * driver that answered then decides where the store's record is looked up: by SQL in a GeoPackage
 * or PostGIS, by a file's presence otherwise. Two further helpers compare and produce WKT, for
 * checking the result.
 */
#include "platform/testkit/StoredReference.h"

#include <cpl_conv.h>
#include <filesystem>
#include <fstream>
#include <gdal_priv.h>
#include <map>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <stdexcept>
#include <vector>

namespace platform::testkit
{

namespace
{

// Makes an SQL string literal by doubling each single quote inside: it's becomes 'it''s'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The keys of a connection file, read as any program would: "key=value" lines.
std::map<std::string, std::string> ConnectionKeys(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::map<std::string, std::string> keys;
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        // Splits at the first '=' only, so "database=a=b" gives the value "a=b". Nothing is
        // trimmed, and the last line of a repeated key wins. Reading line[0] is valid because a
        // line with an '=' is not empty.
        if (equals != std::string::npos && line[0] != '#' && line[0] != ';')
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

struct Opened {
    GDALDatasetUniquePtr dataset;
    std::string schema; // PostGIS only
};

// The dataset is owned by the returned value, so layers taken from it are usable only while that
// value lives.
Opened Open(const std::string& workspacePath)
{
    Opened opened;
    std::string source = workspacePath;
    if (EndsWith(workspacePath, ".dembrel")) {
        auto keys = ConnectionKeys(workspacePath);
        // Kept beside the dataset because the query on geometry_columns must look in the same
        // schema that OGR was told to list.
        opened.schema = keys.count("schema") ? keys["schema"] : "public";
        source = "PG:host=" + Quoted(keys["host"]) + " port=" + keys["port"] +
                 " dbname=" + Quoted(keys["database"]) + " user=" + Quoted(keys["user"]) +
                 " schemas=" + opened.schema;
    }
    opened.dataset.reset(GDALDataset::Open(source.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!opened.dataset)
        throw std::runtime_error("OGR cannot open " + workspacePath);
    return opened;
}

// The first row of a query as texts ("" for NULL); empty when there is no row.
std::vector<std::string> FirstRow(GDALDataset& dataset, const std::string& sql)
{
    std::vector<std::string> values;
    OGRLayer* result = dataset.ExecuteSQL(sql.c_str(), nullptr, nullptr);
    // A statement that fails and one that finds no row look the same to the caller: an empty
    // vector.
    if (!result)
        return values;
    if (OGRFeature* row = result->GetNextFeature()) {
        for (int i = 0; i < row->GetFieldCount(); ++i)
            values.push_back(row->IsFieldSetAndNotNull(i) ? row->GetFieldAsString(i) : "");
        // The row is the caller's to destroy, and this must happen before its result set is
        // released.
        OGRFeature::DestroyFeature(row);
    }
    dataset.ReleaseResultSet(result);
    return values;
}

} // namespace

// Fills the result in two steps, OGR's view and then the store's record. They are independent: a
// layer without a system in OGR still gets its store id looked up.
StoredReference ReadStoredReference(const std::string& workspacePath, const std::string& layer)
{
    GDALAllRegister();
    Opened opened = Open(workspacePath);
    GDALDataset& dataset = *opened.dataset;
    OGRLayer* found = dataset.GetLayerByName(layer.c_str());
    if (!found)
        throw std::runtime_error("OGR finds no layer " + layer + " in " + workspacePath);
    StoredReference stored;
    if (const OGRSpatialReference* srs = found->GetSpatialRef()) {
        char* wkt = nullptr;
        srs->exportToWkt(&wkt);
        stored.wkt = wkt ? wkt : "";
        CPLFree(wkt);
        stored.geographic = srs->IsGeographic();
        // AutoIdentifyEPSG changes the object it works on, and the layer's reference is const and
        // not ours, so a copy is identified. The WKT above therefore stays as OGR gave it.
        OGRSpatialReference copy(*srs);
        // Identification runs only when no code is carried, so a code already present is never
        // replaced.
        if (!copy.GetAuthorityCode(nullptr))
            copy.AutoIdentifyEPSG();
        const char* authority = copy.GetAuthorityName(nullptr);
        const char* code = copy.GetAuthorityCode(nullptr);
        // A code from another authority leaves epsg at 0, since its number would mean something
        // else.
        if (authority && code && std::string(authority) == "EPSG")
            stored.epsg = std::atoi(code);
    }
    const std::string driver = dataset.GetDriverName();
    if (driver == "GPKG") {
        // Names are compared in lower case, so "Roads" finds "roads". A row with id 4326 from EPSG
        // gives storeId 4326 and "EPSG:4326".
        const auto row =
            FirstRow(dataset, "SELECT g.srs_id, s.organization, s.organization_coordsys_id "
                              "FROM gpkg_geometry_columns g JOIN gpkg_spatial_ref_sys s "
                              "ON s.srs_id = g.srs_id WHERE lower(g.table_name) = lower(" +
                                  Quoted(layer) + ")");
        if (row.size() == 3) {
            stored.storeId = std::stoi(row[0]);
            stored.storeAuthority = row[1] + ":" + row[2];
        }
    } else if (driver == "PostgreSQL") {
        // The left join keeps a layer whose SRID has no row in spatial_ref_sys; an inner join
        // would lose its storeId too. The authority columns then come back as empty texts, and
        // storeAuthority stays empty.
        const auto row = FirstRow(
            dataset, "SELECT g.srid, s.auth_name, s.auth_srid FROM geometry_columns g "
                     "LEFT JOIN spatial_ref_sys s ON s.srid = g.srid WHERE g.f_table_schema = " +
                         Quoted(opened.schema) + " AND lower(g.f_table_name) = lower(" +
                         Quoted(layer) + ")");
        if (!row.empty()) {
            stored.storeId = std::stoi(row[0]);
            if (row.size() == 3 && !row[1].empty())
                stored.storeAuthority = row[1] + ":" + row[2];
        }
    } else {
        // Any other driver is treated as a folder of files: layer "roads" is looked up as
        // "roads.prj" directly inside the workspace.
        stored.storeId =
            std::filesystem::exists(std::filesystem::path(workspacePath) / (layer + ".prj")) ? 1
                                                                                             : 0;
    }
    return stored;
}

bool IsSameSystem(const std::string& wktA, const std::string& wktB)
{
    if (wktA.empty() || wktB.empty())
        return false;
    OGRSpatialReference a, b;
    // SetFromUserInput also takes forms other than WKT, such as "EPSG:4326", so such texts can be
    // compared as well.
    if (a.SetFromUserInput(wktA.c_str()) != OGRERR_NONE ||
        b.SetFromUserInput(wktB.c_str()) != OGRERR_NONE)
        return false;
    return a.IsSame(&b);
}

std::string EpsgWkt(int code)
{
    OGRSpatialReference srs;
    if (srs.importFromEPSG(code) != OGRERR_NONE)
        throw std::runtime_error("OGR knows no EPSG code " + std::to_string(code));
    char* wkt = nullptr;
    srs.exportToWkt(&wkt);
    std::string text = wkt ? wkt : "";
    // GDAL allocated the buffer, so it is freed with CPLFree once the text is copied.
    CPLFree(wkt);
    return text;
}

} // namespace platform::testkit
