#pragma once

#include "platform/host/Layer.h"

#include <string>

namespace plotvane
{

/// A validity resolver that asks the geodatabase and raster layers whether a layer's dataset is
/// there (opening its workspace read-only); the answer is kept per data source for the run, and
/// the layers of one geodatabase workspace share one listing of its datasets.
platform::host::ValidityResolver MakeDataSourceResolver();

/// What of a data source is missing, as the resolver judges it: the file, the dataset in its
/// workspace, or why the workspace does not open. "" when the dataset is there, and also when a
/// database server does not answer: that says nothing of the dataset, which may be there when
/// the server answers.
std::string MissingData(const platform::host::DataSource& source);

} // namespace plotvane
