// A second (and third) process on one writer, for the tests that need more than one: the bus
// comes from the environment, as in any program that links the library.
//   writer_probe check   runs CheckID on part 0; prints its code, then GetLastErrorText
//   writer_probe hold    opens a session and prints "held" once it has the writer; closes it
//                        when standard input ends
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "backends/process_link.h"
#include "core/catalogue.h"
#include "link/session.h"
#include "tolvarex/tolvarex.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "check") {
    SetHostHooks(nullptr);
    uint16_t cell = 0;
    WriterContext ctx{};
    ctx.PartIndex = 0;
    ctx.Status = &cell;
    const int32_t code = CheckID(&ctx);
    std::string why(static_cast<size_t>(GetLastErrorText(nullptr, 0)) + 1, '\0');
    GetLastErrorText(why.data(), static_cast<uint32_t>(why.size()));
    std::printf("%d\n%s\n", code, why.c_str());
    return 0;
  }
  if (mode == "hold") {
    tolvarex::link::WriterLink& link = tolvarex::backends::ProcessLink();
    const auto outcome = tolvarex::link::OpenSession(link, tolvarex::PartRows()[0], false, false);
    if (outcome != tolvarex::link::SessionOutcome::Ok) {
      std::printf("not held: %s\n", link.FailureText().c_str());
      return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    tolvarex::link::CloseSession(link, false);
    return 0;
  }
  std::fprintf(stderr, "usage: writer_probe check|hold\n");
  return 2;
}
