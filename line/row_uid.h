#pragma once
// The identity a station gives each record row before it tries to upload it: the server keeps
// the first row under an identity and ignores every later copy, so a row whose upload answer
// was lost can be sent again without ever being stored twice.
#include <string>
#include <string_view>

namespace tolvarex::line {

// A random (version 4) UUID in lower case, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", from the
// operating system's random source through libcrypto. "" when no random bytes can be had:
// a guessable identity could silently merge two stations' rows, so there is no fallback.
[[nodiscard]] std::string NewRowUid();

// Whether text has the form NewRowUid gives (any version digit: an identity from another
// generator is welcome as long as it is a lower-case UUID).
[[nodiscard]] bool IsRowUid(std::string_view text);

}  // namespace tolvarex::line
