# USERDUMP's sources, for its own program and for the web module that builds it in.
set(userdump_sources
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_out.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writers.cpp
)
