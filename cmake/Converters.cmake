# conv_add_converter(<name> [SOURCES <file>...] [FAMILIES <family>...])
#
# Adds the converter of the folder converters/<name>/, named after its program in lower case: its
# descriptor (profile, reader, package, source files) as the library conv_<name>, from <name>.cpp
# unless SOURCES names other files, so tools can link it; and the program build/bin/<PROGRAM>,
# whose main.cpp only runs that descriptor. FAMILIES names the shared readers of
# converters/families it links (family_<family>). The converter is registered for the registry
# (convcore/converters.h and all_converters()), which the top level makes once every converter
# is added; the converter's own files declare its descriptor themselves, so that adding one
# compiles only its own units and the registry.
function(conv_add_converter name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;FAMILIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "conv_add_converter(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    set(arg_SOURCES ${name}.cpp)
  endif()
  string(TOUPPER ${name} program)

  add_library(conv_${name} STATIC ${arg_SOURCES})
  target_link_libraries(conv_${name} PUBLIC convcore)
  foreach(family ${arg_FAMILIES})
    if(NOT TARGET family_${family})
      message(FATAL_ERROR "conv_add_converter(${name}): no family reader '${family}' in converters/families")
    endif()
    target_link_libraries(conv_${name} PUBLIC family_${family})
  endforeach()

  add_executable(${program} main.cpp)
  # The program's run checks the fit of its files against every converter's bid (the registry,
  # made by the top level once every converter is added).
  target_link_libraries(${program} PRIVATE conv_${name} converter_registry)
  conv_program(${program})

  set_property(GLOBAL APPEND PROPERTY CONV_CONVERTERS ${name})
  set_property(GLOBAL APPEND PROPERTY CONV_PROGRAMS ${program})
endfunction()
