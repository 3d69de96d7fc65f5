#pragma once

#include <string>

namespace platform::testkit
{

/// Whether a number a store read back is the exact value rounded to the decimals its field was
/// declared with, as every store keeps it (a shapefile's and a database's number, a GeoPackage's
/// REAL rounded as it is stored): "" when it is, otherwise what is wrong with it.
std::string StoredWithDecimals(double stored, double exact, int decimals);

} // namespace platform::testkit
