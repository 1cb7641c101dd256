# USERDUMP's end-to-end tests (e2e/userdump/, one file per view): they parse its JSON with
# nlohmann-json, run USERDUMP and the converters, and install the build tree into a scratch prefix.
find_package(nlohmann_json 3 REQUIRED)
file(GLOB userdump_e2e_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/userdump/*.cpp)
target_sources(e2e_tests PRIVATE ${userdump_e2e_sources})
target_link_libraries(e2e_tests PRIVATE nlohmann_json::nlohmann_json)
add_dependencies(e2e_tests USERDUMP)

get_property(conv_built_programs GLOBAL PROPERTY CONV_PROGRAMS)
string(REPLACE ";" "," conv_built_program_list "${conv_built_programs}")
target_compile_definitions(e2e_tests PRIVATE
  CONV_BUILD_DIR="${CMAKE_BINARY_DIR}"
  CONV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  CONV_CMAKE_COMMAND="${CMAKE_COMMAND}"
  CONV_BUILT_PROGRAMS="${conv_built_program_list}")

# The test that the dump's columns are the writer's layout table reads that table (kUserSlots).
target_link_libraries(e2e_tests PRIVATE convcore)

# The unit tests of the tools' column model (unit/user_columns_test.cpp).
target_link_libraries(core_tests PRIVATE user_columns)

# USERLOAD's end-to-end tests (e2e/userload_test.cpp) run USERLOAD, USERDUMP and converters.
add_dependencies(e2e_tests USERLOAD)
