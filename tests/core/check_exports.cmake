# Fails unless `nm -D` lists the public exports and nothing of the library's own C++ code.
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
foreach(sym GetDLLInfo GetBodyInfo SetHostHooks GetLastErrorText GetLastFailureKind CheckID Erase BlankCheck Program Verify WriteOptions
            ReadOptions WholeChipErase DumpTarget OffLineMode ReadOffLineModeInfo LoadAVJFooter
            LoadAVJBuffer SaveAVJ InsertISPcode SelectWriter)
  if(NOT out MATCHES " T ${sym}\n")
    message(FATAL_ERROR "${sym} is not exported:\n${out}")
  endif()
endforeach()
# Every defined text symbol must be one of the C exports (no mangled C++ names).
string(REGEX MATCHALL "[^\n]* [TtWw] [^\n]*" text_syms "${out}")
foreach(line ${text_syms})
  if(line MATCHES " _Z" OR line MATCHES "tolvarex")
    message(FATAL_ERROR "internal symbol exported: ${line}")
  endif()
endforeach()
message(STATUS "exports:\n${out}")
