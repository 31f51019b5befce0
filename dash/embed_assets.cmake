# Writes the page's files into one C++ source as byte arrays, so tolvarex serve carries them.
# Each entry of ARGN is "path|content type|file" (UTF-8 text); editing a file re-runs the
# configure.
function(tolvarex_embed_assets out_cpp)
  set(arrays "")
  set(rows "")
  set(index 0)
  foreach(entry IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 url)
    list(GET parts 1 type)
    list(GET parts 2 file)
    file(READ "${file}" hex HEX)
    file(SIZE "${file}" size)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND arrays "const char kAsset${index}[${size}] = {${bytes}};\n")
    string(APPEND rows "    {\"${url}\", \"${type}; charset=utf-8\", std::string_view(kAsset${index}, ${size})},\n")
    set_property(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${file}")
    math(EXPR index "${index} + 1")
  endforeach()
  file(CONFIGURE OUTPUT "${out_cpp}" CONTENT [=[
// Made by dash/embed_assets.cmake from dash/assets/; edit those files, not this one.
#include "dash/dash_assets.h"

#include <algorithm>
#include <iterator>

namespace tolvarex::dash {
namespace {
@arrays@
const Asset kAssets[] = {
@rows@};
}  // namespace

const Asset* FindAsset(std::string_view path) {
  const auto found = std::find_if(std::begin(kAssets), std::end(kAssets),
                                  [&](const Asset& a) { return a.path == path; });
  return found == std::end(kAssets) ? nullptr : &*found;
}

}  // namespace tolvarex::dash
]=] @ONLY)
endfunction()
