#include "online_serial.h"

namespace tolvarex::cli {

void AddOnlineSerialOptions(CLI::App* sub, OnlineSerial& s) {
  sub->add_option("--serial-string", s.serialString, "serial text, up to 12 characters");
  sub->add_option("--serial-number", s.serialNumber,
                  "first serial number of a new counter, hexadecimal (default 0)");
  sub->add_option("--serial-address", s.serialAddress,
                  "flash address of the 16 serial bytes, hexadecimal (default flash size - 16)");
  sub->add_option("--serial-counter", s.counter,
                  "counter file shared by every writer; each chip takes its next number");
}

}  // namespace tolvarex::cli
