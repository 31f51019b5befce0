/*
 * Turns a library result code into the process exit status of its family, and renders the
 * exit-status table that AddGlobalOptions puts under --help. ExitStatusFor never returns 2 or 8 to
 * 12; those constants are not reached through result codes.
 */
#include "exit_status.h"

#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {

// Each case group is one family. A code not listed falls to default and is reported as a failed
// chip (1), so a new library code needs its case here and its number in the table text below.
int ExitStatusFor(int32_t resultCode) {
  switch (resultCode) {
    case TVX_RESULT_SUCCESS:
      return kExitSuccess;
    case TVX_RESULT_SEND_ERROR:
    case TVX_RESULT_READ_ERROR:
    case TVX_RESULT_NO_WRITER:
    case TVX_RESULT_STATUS_TIMEOUT:
    case TVX_RESULT_CHECKSUM_ERROR:
      return kExitWriterLink;
    case TVX_RESULT_UPDATE_DECLINED:
    case TVX_RESULT_UPDATE_FAILED:
    case TVX_RESULT_STAND_IN_FIRMWARE:
      return kExitFirmware;
    case TVX_RESULT_ID_FAIL:
    case TVX_RESULT_ID_LOCKED:
    case TVX_RESULT_PART_NOT_SUPPORTED:
    case TVX_RESULT_POWER_ON_FAIL:
    case TVX_RESULT_DUT_NO_RESPONSE:
      return kExitTarget;
    case TVX_RESULT_CANCEL:
    case TVX_RESULT_OPEN_FILE_ERROR:
    case TVX_RESULT_AVJ_FOOTER_CHECKSUM:
    case TVX_RESULT_AVJ_IMAGE_CHECKSUM:
    case TVX_RESULT_AVJ_TOOL_ID:
    case TVX_RESULT_AVJ_PART_UNKNOWN:
    case TVX_RESULT_AVJ_MARKER:
      return kExitProjectFile;
    // Has a status of its own, so a script can tell an empty off-line project from a failure.
    case TVX_RESULT_INFO_EMPTY:
      return kExitOffLineEmpty;
    default:
      return kExitChipFailed;
  }
}

// Kept in step with ExitStatusFor and the kExit constants by hand, since nothing derives this text
// from them.
std::string ExitStatusTable() {
  return "Exit status:\n"
         "  0  success (result 101)\n"
         "  1  the chip failed the operation (102, 121; any other code)\n"
         "  2  usage error: option, part name, number, input file, output extension, serial\n"
         "     over image data, damaged counter, writer in use by a gang, code page\n"
         "  3  writer link (103, 104, 105, 108, 112; 102 when the writer did not answer)\n"
         "  4  writer firmware update declined, failed or refused (106, 107, 124)\n"
         "  5  target chip: ID, lock, power, no response, part (109, 110, 111, 120, 123)\n"
         "  6  project or output file (113 to 119; a file that cannot be written)\n"
         "  7  the writer holds no off-line project (122)\n"
         "  8  passed, but a row of the production record could not be written\n"
         "  9  line: no line server named (--line, TOLVAREX_LINE), or its connection string\n"
         "     cannot be used (it holds a password, or cannot be parsed)\n"
         " 10  line: the line server did not answer, or the connection was lost\n"
         " 11  line: the line server refused the login or the request (role, name taken)\n"
         " 12  no serial number could be drawn from the line server (--serial-series): nothing "
         "was\n     sent to the writer\n";
}

}  // namespace tolvarex::cli
