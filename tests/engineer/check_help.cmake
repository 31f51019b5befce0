# Tolvarex_AP --help must exit 0 and list its switches; ctest's output match alone would let a
# crash after the text pass.
# -DPROGRAM=
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Tolvarex_AP --help ended with ${rc}\n${out}${err}")
endif()
if(NOT out MATCHES "--help.*--startup-time.*--engineer")
  message(FATAL_ERROR "Tolvarex_AP --help does not list --help, --startup-time, --engineer:\n${out}")
endif()
