# The embedded assets, made by the build from their sources: the page (web/, built by Vite into
# this build's folder) and the scripts archive, both scrambled, and the icon (see
# tools/pack-assets.mjs). A changed input remakes them; a page that cannot be built fails the
# build.
find_program(NODE_EXECUTABLE node REQUIRED)
set(RAZ_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set(RAZ_PAGE_FILE "${RAZ_GENERATED_DIR}/page/index.html")
set(RAZ_ASSETS_CPP "${RAZ_GENERATED_DIR}/assets.cpp")
set(RAZ_ICO_FILE "${RAZ_GENERATED_DIR}/app.ico")

# The version, set once in project(): the executable, its version resource and the page.
string(REPLACE "." "," RAZ_VERSION_COMMAS "${PROJECT_VERSION}")
configure_file("${CMAKE_SOURCE_DIR}/resources/raz_version.h.in" "${RAZ_GENERATED_DIR}/raz_version.h" @ONLY)

set(_web "${CMAKE_SOURCE_DIR}/web")
file(GLOB_RECURSE RAZ_PAGE_SOURCES CONFIGURE_DEPENDS "${_web}/src/*")
add_custom_command(
  OUTPUT "${RAZ_PAGE_FILE}"
  COMMAND "${CMAKE_COMMAND}" -DNODE=${NODE_EXECUTABLE} -DWEB=${_web} -DOUT=${RAZ_GENERATED_DIR}/page
          -DVERSION=${PROJECT_VERSION} -P "${CMAKE_SOURCE_DIR}/cmake/build-page.cmake"
  DEPENDS ${RAZ_PAGE_SOURCES} "${_web}/index.html" "${_web}/package.json" "${_web}/package-lock.json"
          "${_web}/tsconfig.json" "${_web}/vite.config.ts" "${CMAKE_SOURCE_DIR}/cmake/build-page.cmake"
  COMMENT "Building the page (web/)"
  VERBATIM)

file(GLOB_RECURSE RAZ_SCRIPT_ASSETS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/scripts/*")
file(GLOB RAZ_ICON_IMAGES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/icon/icon-*.png")
add_custom_command(
  OUTPUT "${RAZ_ASSETS_CPP}" "${RAZ_ICO_FILE}"
  COMMAND "${NODE_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tools/pack-assets.mjs" "${CMAKE_SOURCE_DIR}"
          "${RAZ_PAGE_FILE}" "${RAZ_GENERATED_DIR}"
  DEPENDS "${RAZ_PAGE_FILE}" "${CMAKE_SOURCE_DIR}/tools/pack-assets.mjs"
          "${CMAKE_SOURCE_DIR}/src/obf/keys.hpp" ${RAZ_SCRIPT_ASSETS} ${RAZ_ICON_IMAGES}
  COMMENT "Packing the embedded assets"
  VERBATIM)
add_custom_target(raz_assets DEPENDS "${RAZ_ASSETS_CPP}" "${RAZ_ICO_FILE}")
