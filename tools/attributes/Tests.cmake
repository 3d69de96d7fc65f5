# The attribute tools' tests read the fields they wrote through SQLite itself, not through our
# geodatabase layer.
# The stores of every kind come from the geodatabase's test workspaces, which need GDAL.
find_package(SQLite3 REQUIRED)
find_package(GDAL CONFIG REQUIRED)
target_link_libraries(Quellith9_attributes_test PRIVATE SQLite::SQLite3 GDAL::GDAL)
# The global parameters are computed by the parameter engine, created by its ProgID as the host
# would; the tests register the engine's deliverable through its entry point.
target_link_libraries(Quellith9_attributes_test PRIVATE Basinkit9)
