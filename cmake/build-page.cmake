# Builds the page: type check, then Vite into OUT/index.html, the one file the program embeds.
# Run by the build (cmake/assets.cmake) with NODE, WEB (the web/ folder), OUT and VERSION.
if(NOT EXISTS "${WEB}/node_modules/vite/bin/vite.js" OR NOT EXISTS "${WEB}/node_modules/typescript/bin/tsc")
  message(FATAL_ERROR "The page's npm packages are missing (web/node_modules): run scripts/setup")
endif()
execute_process(COMMAND "${NODE}" node_modules/typescript/bin/tsc --noEmit -p .
                WORKING_DIRECTORY "${WEB}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The page does not type-check (web/src)")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env RAZ_VERSION=${VERSION}
                        "${NODE}" node_modules/vite/bin/vite.js build --outDir "${OUT}" --emptyOutDir
                        --logLevel warn
                WORKING_DIRECTORY "${WEB}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS "${OUT}/index.html")
  message(FATAL_ERROR "Vite did not build the page (web/)")
endif()
# The page travels inside the executable: keep it small.
file(SIZE "${OUT}/index.html" size)
math(EXPR limit "150 * 1024")
if(size GREATER limit)
  message(FATAL_ERROR "The page is ${size} bytes, over the ${limit}-byte limit")
endif()
