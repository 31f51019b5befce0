# Turns every <Type>_<Number>.bin file of a folder into byte arrays of one C++ source, so the
# library carries its firmware and ISP loader images without an external tool. An image that
# begins with the stand-in tag (data/make_stand_ins.py) is recorded as a stand-in, which the
# library never sends to a real writer.
function(tolvarex_embed_data data_dir out_cpp)
  # "TOLVAREX-STANDIN" in hexadecimal, as file(READ ... HEX) spells it.
  set(stand_in_tag "544f4c56415245582d5354414e44494e")
  set(stand_ins "")
  file(GLOB images LIST_DIRECTORIES false "${data_dir}/*.bin")
  list(SORT images)
  set(arrays "")
  set(rows "")
  set(index 0)
  foreach(image IN LISTS images)
    get_filename_component(stem "${image}" NAME_WE)
    if(NOT stem MATCHES "^([A-Za-z]+)_([0-9]+)$")
      continue()
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(number "${CMAKE_MATCH_2}")
    file(SIZE "${image}" size)
    if(size EQUAL 0)
      # An empty array would not compile; an empty image is as good as a missing one.
      continue()
    endif()
    file(READ "${image}" hex HEX)
    string(SUBSTRING "${hex}" 0 32 head)
    if(head STREQUAL stand_in_tag)
      set(stand_in true)
      list(APPEND stand_ins "${stem}")
    else()
      set(stand_in false)
    endif()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # CMake regexes have no {n}: spell out sixteen bytes a line.
    string(REPEAT "0x..," 16 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
    string(APPEND arrays "const uint8_t kImage${index}[${size}] = {\n    ${bytes}};\n")
    string(APPEND rows "    {\"${type}\", ${number}u, kImage${index}, ${size}u, ${stand_in}},\n")
    set_property(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${image}")
    math(EXPR index "${index} + 1")
  endforeach()
  if(stand_ins)
    list(JOIN stand_ins ", " names)
    message(STATUS "Embedded stand-in images (never sent to a real writer): ${names}")
  endif()
  # Re-run when images are added to or taken from the folder.
  set_property(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${data_dir}")
  set(TOLVAREX_EMBEDDED_ARRAYS "${arrays}")
  set(TOLVAREX_EMBEDDED_ROWS "${rows}")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embedded_table.cpp.in" "${out_cpp}" @ONLY)
endfunction()
