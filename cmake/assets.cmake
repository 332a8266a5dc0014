# Generates the embedded assets (see tools/pack-assets.mjs). The page is the built web/
# page when there is one, otherwise a placeholder.
find_program(NODE_EXECUTABLE node REQUIRED)
set(RAZ_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set(RAZ_ASSETS_CPP "${RAZ_GENERATED_DIR}/assets.cpp")
set(RAZ_ICO_FILE "${RAZ_GENERATED_DIR}/app.ico")
set(RAZ_PAGE_FILE "${CMAKE_SOURCE_DIR}/web/dist/index.html" CACHE FILEPATH "The built page")

# Runs every build; the tool rewrites its outputs only when they change.
add_custom_target(raz_assets
  COMMAND "${CMAKE_COMMAND}" -DNODE=${NODE_EXECUTABLE} -DROOT=${CMAKE_SOURCE_DIR}
          -DPAGE=${RAZ_PAGE_FILE} -DFALLBACK=${CMAKE_SOURCE_DIR}/assets/placeholder.html
          -DOUT=${RAZ_GENERATED_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/pack-assets.cmake
  BYPRODUCTS "${RAZ_ASSETS_CPP}" "${RAZ_ICO_FILE}"
  COMMENT "Packing the embedded assets"
  VERBATIM)
