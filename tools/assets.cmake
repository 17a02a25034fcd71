# Build-time asset converters: artwork kept in editable formats next to its
# module becomes constant arrays in ${CMAKE_CURRENT_BINARY_DIR}/generated.
set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${generated_dir})

# --- vorn-ask: the title picture (BIN, 160 bytes a row) ---------------------
add_executable(bin_to_cells tools/bin_to_cells.cpp)
warnings(bin_to_cells)
add_custom_command(
  OUTPUT ${generated_dir}/title_picture.cpp
  COMMAND bin_to_cells ${CMAKE_CURRENT_SOURCE_DIR}/src/request/title_picture.bin
          ${generated_dir}/title_picture.cpp request/title_picture.h TitlePicture
  DEPENDS bin_to_cells ${CMAKE_CURRENT_SOURCE_DIR}/src/request/title_picture.bin
  COMMENT "Converting the title picture"
  VERBATIM)
set(VORNASK_ASSETS ${generated_dir}/title_picture.cpp)

# --- advert: the picture and the corner logo (indexed PNG) -------------------
add_executable(png2array tools/png2array.cpp)
warnings(png2array)
target_link_libraries(png2array PRIVATE host_png)

# Draws the two PNGs; run by hand after changing it, and commit the PNGs:
#   build/make_advert_art src/advert/picture.png src/advert/corner_logo.png
add_executable(make_advert_art tools/make_advert_art.cpp)
warnings(make_advert_art)
target_link_libraries(make_advert_art PRIVATE host_png)

function(advert_png out png name width height)
  add_custom_command(
    OUTPUT ${generated_dir}/${out}
    COMMAND png2array ${CMAKE_CURRENT_SOURCE_DIR}/src/advert/${png} ${generated_dir}/${out}
            advert/artwork.h ${name} ${width} ${height} ${ARGN}
    DEPENDS png2array ${CMAKE_CURRENT_SOURCE_DIR}/src/advert/${png}
    COMMENT "Converting advert's ${png}"
    VERBATIM)
endfunction()

advert_png(advert_picture.cpp picture.png kPicture 320 101 kPictureColours 178)
advert_png(advert_corner_logo.cpp corner_logo.png kCornerLogo 21 6)
set(ADVERT_ASSETS ${generated_dir}/advert_picture.cpp ${generated_dir}/advert_corner_logo.cpp)
