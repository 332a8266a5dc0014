# What the fuzzers reach: the readers they feed and what those readers use. A link error in
# the fuzz build names the file to add here.
set(RAZ_FUZZ_SOURCES "")
foreach(f IN ITEMS core/*.cpp run/*.cpp obf/*.cpp update/update.cpp update/version.cpp
                   update/zip.cpp update/signers.cpp restore/regfile.cpp games/rewrite.cpp diag/diag.cpp
                   diag/checks.cpp diag/inventory.cpp actions/gpu_vendor.cpp
                   winapi/files.cpp fps/events.cpp fps/figures.cpp fps/store.cpp
                   measure/stats.cpp appdata/appdata.cpp)
  file(GLOB _src CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${f}")
  list(APPEND RAZ_FUZZ_SOURCES ${_src})
endforeach()
