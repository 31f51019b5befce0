# CLI11 and nlohmann-json are header-only: a cross build takes them from the build machine's
# Debian packages. Only their own folders are put on the include path (through links in the
# build tree), never /usr/include itself, whose C library headers would shadow mingw-w64's.
# Each gets a small package configuration, so find_package finds them as on Linux.
function(tolvarex_host_header_package package target header version)
  find_path(tolvarex_host_dir ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(host_dir ${tolvarex_host_dir})
  unset(tolvarex_host_dir CACHE)
  if(NOT host_dir)
    message(FATAL_ERROR "${header} not found in /usr/include: install the Debian package of ${package}")
  endif()
  set(root ${CMAKE_BINARY_DIR}/host-headers)
  string(REGEX REPLACE "/.*" "" top ${header})
  file(MAKE_DIRECTORY ${root}/include)
  file(CREATE_LINK ${host_dir}/${top} ${root}/include/${top} SYMBOLIC)
  set(config_dir ${root}/cmake/${package})
  file(WRITE ${config_dir}/${package}Config.cmake
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${root}/include)\n"
       "endif()\n")
  string(REGEX MATCH "^[0-9]+" major ${version})
  file(WRITE ${config_dir}/${package}ConfigVersion.cmake
       "set(PACKAGE_VERSION ${version})\n"
       "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
       "if(PACKAGE_FIND_VERSION_MAJOR AND NOT PACKAGE_FIND_VERSION_MAJOR EQUAL ${major})\n"
       "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
       "endif()\n")
  set(${package}_DIR ${config_dir} CACHE PATH "package configuration of the host's ${package}" FORCE)
endfunction()

tolvarex_host_header_package(CLI11 CLI11::CLI11 CLI/CLI.hpp 2.1.2)
tolvarex_host_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann/json.hpp 3.11.2)
