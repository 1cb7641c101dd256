# USERDUMP's end-to-end tests (e2e/userdump_test.cpp): they parse its JSON with nlohmann-json,
# run USERDUMP and the converters, and install the build tree into a scratch prefix.
find_package(nlohmann_json 3 REQUIRED)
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

# USERLOAD's end-to-end tests (e2e/userload_test.cpp) run USERLOAD, USERDUMP and converters.
add_dependencies(e2e_tests USERLOAD)
