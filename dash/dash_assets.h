#pragma once
// The page's own files, built into the program: it needs nothing from the internet.
#include <string_view>

namespace tolvarex::dash {

struct Asset {
  std::string_view path;  // "/", "/dash.js", ...
  std::string_view contentType;
  std::string_view bytes;
};

// nullptr for a path that names no file of the page.
[[nodiscard]] const Asset* FindAsset(std::string_view path);

}  // namespace tolvarex::dash
