# One static library per layer folder: util <- db <- {session, flagging, sample}; {flagging, session} <- process
# <- audit <- runs <- {ui, cli}; cli also uses sample. A layer links only the layers below it, named in DEPENDS.
#
# Every layer also gets a check program that links the whole of its library with nothing but those layers:
# a call into a layer above (or beside) it, reached through an include against the direction of the
# layers, leaves an undefined reference there and fails the build.
function(brenvik_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "DEPENDS")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${layer_DEPENDS} PRIVATE brenvik_warnings)

  add_executable(${name}_layer_check ${PROJECT_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(${name}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>" brenvik_warnings)
endfunction()
