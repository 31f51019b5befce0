# Structure rules of the source tree, run by ctest in script mode:
#   cmake -DROOT=<source dir> -DCHECK=<name> -P check_structure.cmake
# CHECK is one of
#   command_codes  no code/group pair of a writer command is spelled outside the protocol header
#                  (lib/, sim/, cli/, tests/, bench/, fuzz/)
#   link_no_sim    nothing under lib/link/ includes or links the virtual writer
#   app_includes   the program reaches the library only through its public header
#   front_includes the command line (cli/) and the front floor (front/) reach the library only
#                  through its public header: of lib/ they include only the stand-alone HEX
#                  reader they link; base/ serves them the rest; front/ includes no Qt either
#   sim_packet_offsets
#                  nothing under sim/ reads or writes packet bytes at a literal offset: the
#                  virtual writer reads packets and writes answers through the protocol codec
#                  (lib/link/protocol_codec.h). A raw offset is a subscript by a number
#                  (report[17], (*reply)[1]), an iterator or pointer plus a number
#                  (p.begin() + 12, bytes.data() + 5), a span cut at a number (subspan(16),
#                  first(9)) or a field helper at a number (LoadLe32(p, 8), StoreBe16(b, 7, v)).
#                  Array declarations (char text[16]) and comments do not count; the state
#                  file's own codec (sim/state_codec.cpp) is not a packet reader.
#   own_include_folders
#                  every target of the FOLDERS publishes only its own include folder: the
#                  include/ folder in its source folder, or the source folder itself when no
#                  other target's folder lies inside it; never a parent that shows its siblings.
#                  TARGETS names the file the configure step writes: one line per target,
#                  "name|source folder|public and interface include folders" (as set, with
#                  generator expressions)
#   platform_ifdefs
#                  no #if on _WIN32 (or another Windows macro) in the FOLDERS outside their
#                  platform sources: *_win.*, *_posix.* and win_* files
# FOLDERS is a comma list of folders under ROOT, PENDING a comma list of targets or files they
# hold that are not converted yet.
# Each finding is printed as file:line: text; any finding fails the check.
cmake_minimum_required(VERSION 3.25)

set(protocol_header "${ROOT}/lib/link/protocol.h")
set(findings "")

# Appends every line of the given files that matches regex to findings. With CODE, only the code
# of each line counts: its // comment removed, and array declarations of a plain type
# ("char text[16];") left alone.
function(scan regex)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CODE" "" "")
  set(declaration "^[ \t]*((static|const|constexpr)[ \t]+)*(char|unsigned|int|bool|size_t|u?int(8|16|32|64)_t)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\[[ \t]*[0-9]+[ \t]*\\][ \t]*[;={]")
  foreach(file IN LISTS arg_UNPARSED_ARGUMENTS)
    file(STRINGS "${file}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      set(code "${line}")
      if(arg_CODE)
        string(REGEX REPLACE "//.*$" "" code "${line}")
        if(code MATCHES "${declaration}")
          continue()
        endif()
      endif()
      if(code MATCHES "${regex}")
        file(RELATIVE_PATH shown "${ROOT}" "${file}")
        string(STRIP "${line}" line)
        string(REPLACE ";" "," line "${line}")
        list(APPEND findings "${shown}:${number}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(findings "${findings}" PARENT_SCOPE)
endfunction()

function(sources_under out)
  set(files "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.hpp" "${ROOT}/${dir}/*.c"
         "${ROOT}/${dir}/*.cc" "${ROOT}/${dir}/*.cpp")
    list(APPEND files ${found})
  endforeach()
  list(REMOVE_ITEM files "${protocol_header}")
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The pairs are read from the protocol header itself, so a new command is checked as soon as it
# is named there. A pair counts when it stands as a value of its own, "{0xCC, 0xGG}" or
# "(0xCC, 0xGG)" in any case and spacing; longer byte lists (golden packets, data) do not.
function(scan_command_pairs)
  file(STRINGS "${protocol_header}" keys REGEX "kKey\\{0x[0-9A-Fa-f][0-9A-Fa-f], *0x[0-9A-Fa-f][0-9A-Fa-f]\\}")
  list(LENGTH keys count)
  if(count LESS 16)
    message(FATAL_ERROR "expected the 16 command keys in ${protocol_header}, found ${count}")
  endif()
  set(alternatives "")
  foreach(key IN LISTS keys)
    string(REGEX MATCH "0x([0-9A-Fa-f][0-9A-Fa-f]), *0x([0-9A-Fa-f][0-9A-Fa-f])" pair "${key}")
    set(code "${CMAKE_MATCH_1}")
    set(group "${CMAKE_MATCH_2}")
    set(pattern "")
    foreach(part code group)
      string(SUBSTRING "${${part}}" 0 1 hi)
      string(SUBSTRING "${${part}}" 1 1 lo)
      string(TOLOWER "${hi}" hil)
      string(TOUPPER "${hi}" hiu)
      string(TOLOWER "${lo}" lol)
      string(TOUPPER "${lo}" lou)
      string(APPEND pattern "0[xX][${hil}${hiu}][${lol}${lou}]")
      if(part STREQUAL "code")
        string(APPEND pattern "[ \t]*,[ \t]*")
      endif()
    endforeach()
    list(APPEND alternatives "${pattern}")
  endforeach()
  list(REMOVE_DUPLICATES alternatives)
  list(JOIN alternatives "|" regex)
  scan("[{(][ \t]*(${regex})[ \t]*[})]" ${ARGN})
  set(findings "${findings}" PARENT_SCOPE)
endfunction()

if(CHECK STREQUAL "command_codes")
  sources_under(files lib sim cli tests bench fuzz)
  scan_command_pairs(${files})
elseif(CHECK STREQUAL "link_no_sim")
  sources_under(files lib/link)
  list(APPEND files "${protocol_header}")
  scan("#[ \t]*include[ \t]*[<\"](sim/|\\.\\./)" ${files})
  scan("tolvarex_sim|/sim" "${ROOT}/lib/link/CMakeLists.txt")
elseif(CHECK STREQUAL "app_includes")
  sources_under(files app)
  scan("#[ \t]*include[ \t]*[<\"](core|link|lib|host|exports|backends|sim)/" ${files})
elseif(CHECK STREQUAL "front_includes")
  sources_under(files cli front)
  scan("#[ \t]*include[ \t]*[<\"](core|link|lib|host|exports|backends|project|sim)/" ${files})
  foreach(allowed IN ITEMS project/intel_hex.h)
    string(REPLACE "." "\\." allowed "${allowed}")
    list(FILTER findings EXCLUDE REGEX "[<\"]${allowed}[>\"]")
  endforeach()
  sources_under(front_files front)
  scan("#[ \t]*include[ \t]*<Q" ${front_files})
elseif(CHECK STREQUAL "sim_packet_offsets")
  sources_under(files sim)
  list(REMOVE_ITEM files "${ROOT}/sim/state_codec.cpp")
  set(number "[ \t]*[0-9]+[ \t]*")
  # One string, not a list: the brackets of the patterns would swallow list separators.
  string(CONCAT regex "[]A-Za-z0-9_)][ \t]*\\[${number}\\]"
                "|(begin|data)[ \t]*\\([ \t]*\\)[ \t]*\\+${number}"
                "|(subspan|first|last)[ \t]*\\(${number}[,)]"
                "|(Load|Store)(Le|Be)[0-9]+[ \t]*\\([^,]*,${number}[,)]")
  scan("${regex}" CODE ${files})
elseif(CHECK STREQUAL "own_include_folders")
  string(REPLACE "," ";" folders "${FOLDERS}")
  string(REPLACE "," ";" pending "${PENDING}")
  file(STRINGS "${TARGETS}" rows)
  set(seen_folders "")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 target)
    list(GET row 1 folder)
    list(LENGTH row parts)
    set(dirs "")
    if(parts GREATER 2)
      list(SUBLIST row 2 -1 dirs)
    endif()
    list(APPEND seen_folders "${folder}")
    if(target IN_LIST pending)
      continue()
    endif()
    foreach(dir IN LISTS dirs)
      # The build tree's form counts; the installed form names the install prefix only.
      if(dir MATCHES "^\\$<INSTALL_INTERFACE:")
        continue()
      elseif(dir MATCHES "^\\$<BUILD_INTERFACE:(.*)>$")
        set(dir "${CMAKE_MATCH_1}")
      endif()
      cmake_path(SET dir NORMALIZE "${dir}")
      cmake_path(SET own NORMALIZE "${ROOT}/${folder}")
      string(REGEX REPLACE "/$" "" dir "${dir}")
      string(REGEX REPLACE "/$" "" own "${own}")
      if(dir STREQUAL own)
        # The folder itself only while no other target's folder lies inside it.
        file(GLOB_RECURSE nested "${own}/*/CMakeLists.txt")
        if(nested)
          list(APPEND findings "${folder}: ${target} publishes ${dir}, which holds other targets")
        endif()
      elseif(NOT dir STREQUAL "${own}/include")
        list(APPEND findings "${folder}: ${target} publishes ${dir}")
      endif()
    endforeach()
  endforeach()
  # A folder without targets is a misspelt one, or one that has moved: either way not checked.
  foreach(folder IN LISTS folders)
    if(NOT folder IN_LIST seen_folders)
      list(APPEND findings "${folder}: no targets found")
    endif()
  endforeach()
elseif(CHECK STREQUAL "platform_ifdefs")
  string(REPLACE "," ";" folders "${FOLDERS}")
  string(REPLACE "," ";" pending "${PENDING}")
  set(checked "")
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE found "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp"
         "${ROOT}/${folder}/*.c" "${ROOT}/${folder}/*.cc" "${ROOT}/${folder}/*.cpp")
    if(NOT found)
      list(APPEND findings "${folder}: no sources found")
    endif()
    foreach(file IN LISTS found)
      file(RELATIVE_PATH shown "${ROOT}" "${file}")
      get_filename_component(name "${file}" NAME)
      if(NOT shown IN_LIST pending AND NOT name MATCHES "(_win|_posix)\\.[a-z]+$|^win_")
        list(APPEND checked "${file}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES checked)
  scan("^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)([^A-Za-z0-9_].*)?(_WIN32|_WIN64|__MINGW32__|__MINGW64__|_MSC_VER|__CYGWIN__|[^A-Za-z0-9_]WIN32)([^A-Za-z0-9_]|$)"
       ${checked})
else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()

if(findings)
  list(LENGTH findings count)
  list(JOIN findings "\n" text)
  message(FATAL_ERROR "${CHECK}: ${count} finding(s)\n${text}")
endif()
message(STATUS "${CHECK}: clean")
