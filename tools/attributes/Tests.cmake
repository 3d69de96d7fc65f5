# The attribute tools' tests read the fields they wrote through SQLite itself, not through our
# geodatabase layer.
find_package(SQLite3 REQUIRED)
target_link_libraries(Quellith9_attributes_test PRIVATE SQLite::SQLite3)
