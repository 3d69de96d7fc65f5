# Every find_package(GDAL) of the project, with or without CONFIG, ends at the project's own GDAL
# build (scripts/build-gdal.sh), never at the system's libgdal, whose hundred-odd dependencies
# cost every process tens of milliseconds of dynamic loading. The library carries its own name
# (libhydrology-gdal), so a binary cannot pick up the system's copy by its soname either; the
# build tree's run paths point at QV_GDAL_PREFIX/lib.
set(_qv_gdal_version 3.6.2)
# A build tree configured before (or for another prefix) keeps GDAL_DIR in its cache, and
# find_package takes a cached directory before it searches: one outside the prefix is dropped, so
# that such a tree does not go on linking the system's GDAL.
if(DEFINED GDAL_DIR)
    string(FIND "${GDAL_DIR}" "${QV_GDAL_PREFIX}/" _qv_gdal_at)
    if(NOT _qv_gdal_at EQUAL 0)
        unset(GDAL_DIR CACHE)
        unset(GDAL_DIR)
    endif()
    unset(_qv_gdal_at)
endif()
find_package(GDAL ${_qv_gdal_version} EXACT CONFIG QUIET PATHS ${QV_GDAL_PREFIX} NO_DEFAULT_PATH)
if(NOT GDAL_FOUND)
    message(FATAL_ERROR
            "The project's GDAL ${_qv_gdal_version} is not in ${QV_GDAL_PREFIX}: run "
            "scripts/install-deps.sh (or scripts/build-gdal.sh), or set QV_GDAL_PREFIX to where "
            "it is installed.")
endif()
unset(_qv_gdal_version)
