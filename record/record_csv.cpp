#include "record/record_csv.h"

#include <cstdio>

namespace tolvarex::record {

std::string CsvText(std::string_view text) {
  std::string field;
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    field = "'";
  }
  field += text;
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string CsvHeader() {
  return "time,station,writer_path,writer_serial,part,operation,image_checksum,image_name,"
         "serial_number,result_code,result,milliseconds\r\n";
}

std::string CsvLine(const RecordRow& row, std::string_view resultText) {
  char checksum[8] = "";
  if (row.imageChecksum) std::snprintf(checksum, sizeof checksum, "%04X", *row.imageChecksum);
  char serial[12] = "";
  if (row.serialNumber) std::snprintf(serial, sizeof serial, "%08X", *row.serialNumber);
  std::string line;
  for (const std::string_view text :
       {std::string_view(row.time), std::string_view(row.station), std::string_view(row.writerPath),
        std::string_view(row.writerSerial), std::string_view(row.part),
        std::string_view(row.operation)}) {
    line += CsvText(text);
    line += ',';
  }
  line += checksum;
  line += ',';
  line += CsvText(row.imageName);
  line += ',';
  line += serial;
  line += ',';
  line += std::to_string(row.resultCode);
  line += ',';
  line += CsvText(resultText);
  line += ',';
  line += std::to_string(row.milliseconds);
  line += "\r\n";
  return line;
}

}  // namespace tolvarex::record
