#include "gang.h"

namespace tolvarex::cli {

std::string GangWriter::Label() const {
  switch (kind) {
    case Kind::Sim:
      return "sim:" + value;
    case Kind::UsbSerial:
      return "usb:" + value;
    case Kind::UsbPath:
      return "path:" + value;
  }
  return value;
}

bool ParseGangWriter(const std::string& spec, GangWriter& out) {
  const size_t colon = spec.find(':');
  if (colon == std::string::npos || colon + 1 >= spec.size()) return false;
  const std::string kind = spec.substr(0, colon);
  out.value = spec.substr(colon + 1);
  if (kind == "sim") {
    out.kind = GangWriter::Kind::Sim;
  } else if (kind == "usb") {
    out.kind = GangWriter::Kind::UsbSerial;
  } else if (kind == "path") {
    out.kind = GangWriter::Kind::UsbPath;
  } else {
    return false;
  }
  return true;
}

}  // namespace tolvarex::cli
