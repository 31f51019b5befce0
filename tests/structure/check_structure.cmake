# Structure rules of the source tree, run by ctest in script mode:
#   cmake -DROOT=<source dir> -DCHECK=<name> -P check_structure.cmake
# CHECK is one of
#   command_codes  no code/group pair of a writer command is spelled outside the protocol header
#                  (lib/, sim/, cli/, tests/, bench/, fuzz/)
#   link_no_sim    nothing under lib/link/ includes or links the virtual writer
#   app_includes   the program reaches the library only through its public header
#   sim_packet_offsets
#                  nothing under sim/ reads or writes packet bytes at a literal offset: the
#                  virtual writer reads packets and writes answers through the protocol codec
#                  (lib/link/protocol_codec.h). A raw offset is a subscript by a number
#                  (report[17], (*reply)[1]), an iterator or pointer plus a number
#                  (p.begin() + 12, bytes.data() + 5), a span cut at a number (subspan(16),
#                  first(9)) or a field helper at a number (LoadLe32(p, 8), StoreBe16(b, 7, v)).
#                  Array declarations (char text[16]) and comments do not count; the state
#                  file's own codec (sim/state_codec.cpp) is not a packet reader.
# Each finding is printed as file:line: text; any finding fails the check.
cmake_minimum_required(VERSION 3.25)

set(protocol_header "${ROOT}/lib/link/protocol.h")
set(findings "")

# Appends every line of the given files that matches regex to findings.
function(scan regex)
  foreach(file IN LISTS ARGN)
    file(STRINGS "${file}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "${regex}")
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

# Like scan, over the code of each line: its // comment removed, and array declarations of a
# plain type ("char text[16];") left alone.
function(scan_code regex)
  set(declaration "^[ \t]*((static|const|constexpr)[ \t]+)*(char|unsigned|int|bool|size_t|u?int(8|16|32|64)_t)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\[[ \t]*[0-9]+[ \t]*\\][ \t]*[;={]")
  foreach(file IN LISTS ARGN)
    file(STRINGS "${file}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REGEX REPLACE "//.*$" "" code "${line}")
      if(code MATCHES "${regex}" AND NOT code MATCHES "${declaration}")
        file(RELATIVE_PATH shown "${ROOT}" "${file}")
        string(STRIP "${line}" line)
        string(REPLACE ";" "," line "${line}")
        list(APPEND findings "${shown}:${number}: ${line}")
      endif()
    endforeach()
  endforeach()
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
elseif(CHECK STREQUAL "sim_packet_offsets")
  sources_under(files sim)
  list(REMOVE_ITEM files "${ROOT}/sim/state_codec.cpp")
  set(number "[ \t]*[0-9]+[ \t]*")
  # One string, not a list: the brackets of the patterns would swallow list separators.
  string(CONCAT regex "[]A-Za-z0-9_)][ \t]*\\[${number}\\]"
                "|(begin|data)[ \t]*\\([ \t]*\\)[ \t]*\\+${number}"
                "|(subspan|first|last)[ \t]*\\(${number}[,)]"
                "|(Load|Store)(Le|Be)[0-9]+[ \t]*\\([^,]*,${number}[,)]")
  scan_code("${regex}" ${files})
else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()

if(findings)
  list(LENGTH findings count)
  list(JOIN findings "\n" text)
  message(FATAL_ERROR "${CHECK}: ${count} finding(s)\n${text}")
endif()
message(STATUS "${CHECK}: clean")
