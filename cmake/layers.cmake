# What the native build and the web build share: finding sources, warnings,
# and the layers' include roots. Included by CMakeLists.txt and
# web/CMakeLists.txt; paths are from the top of the source tree.
get_filename_component(vorn_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Sources are found by folder; a new file in a folder needs no edit here.
function(sources out)
  set(found)
  foreach(pattern ${ARGN})
    file(GLOB matched CONFIGURE_DEPENDS ${vorn_root}/${pattern})
    list(APPEND found ${matched})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# GCC 12 at -O3 reports overlapping copies inside std::string that cannot
# happen (GCC bugs 105329 and 105651); later releases do not.
function(warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()

# Layers. Each folder of src/, and each host's room in src/host/, gets an
# include root of its own in the build tree holding only that folder
# (layers/host_terminal/host/terminal -> src/host/terminal), so a library
# sees the headers of its own layer and of the libraries it links, and an
# include upward or of a sibling it does not link does not compile.
set(layer_roots ${CMAKE_CURRENT_BINARY_DIR}/layers)
function(layer_root folder)
  string(REPLACE "/" "_" root ${folder})
  get_filename_component(parent ${layer_roots}/${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${vorn_root}/src/${folder} ${layer_roots}/${root}/${folder} SYMBOLIC)
endfunction()

# layer(name FOLDER f SOURCES files... LINKS libs...): a static library whose
# users see folder f's headers (f relative to src/: "screen", "host/door");
# until it has sources, an interface library.
function(layer name)
  cmake_parse_arguments(L "" "FOLDER" "SOURCES;LINKS" ${ARGN})
  string(REPLACE "/" "_" root ${L_FOLDER})
  layer_root(${L_FOLDER})
  if(L_SOURCES)
    add_library(${name} STATIC ${L_SOURCES})
    set(scope PUBLIC)
    warnings(${name})
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${layer_roots}/${root})
  target_link_libraries(${name} ${scope} ${L_LINKS})
endfunction()
