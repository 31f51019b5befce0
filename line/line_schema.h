#pragma once
// The line server's schema, as the steps that take it from one version to the next. A later
// version appends a step; the steps of versions a server already has are never changed, since
// servers that ran them keep what they did.
#include <span>

namespace tolvarex::line {

struct LineMigration {
  int version;         // the schema's version after this step
  const char* script;  // fixed SQL, run by an administrator inside the init's one transaction
};

// In order, versions 1, 2, ... without gaps.
[[nodiscard]] std::span<const LineMigration> LineMigrations();

// The version this program's library creates and expects.
[[nodiscard]] int CurrentLineSchemaVersion();

}  // namespace tolvarex::line
