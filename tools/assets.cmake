# Build-time asset converters: artwork kept in editable formats next to its
# module becomes constant arrays in ${CMAKE_CURRENT_BINARY_DIR}/generated.
set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${generated_dir})

# --- vorn-ask: the title picture (BIN, 160 bytes a row) ---------------------
add_executable(bin_to_cells tools/bin_to_cells.cpp)
add_custom_command(
  OUTPUT ${generated_dir}/title_picture.cpp
  COMMAND bin_to_cells ${CMAKE_CURRENT_SOURCE_DIR}/src/request/title_picture.bin
          ${generated_dir}/title_picture.cpp request/title_picture.h TitlePicture
  DEPENDS bin_to_cells ${CMAKE_CURRENT_SOURCE_DIR}/src/request/title_picture.bin
  COMMENT "Converting the title picture"
  VERBATIM)
set(VORNASK_ASSETS ${generated_dir}/title_picture.cpp)
