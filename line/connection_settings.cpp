/*
 * Turns a connection string into the key/value list for PQconnectdbParams and a description that
 * is fine to print. A bare word is read as a service name. libpq parses the text, options marked
 * secret are left out of both outputs, and any secret at all refuses the string. connect_timeout
 * is added before the description is built, so Describe shows it. client_encoding and
 * fallback_application_name are added afterwards and do not appear there.
 */
#include "line/connection_settings.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tolvarex::line {
namespace {

struct OptionsFree {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// A value as libpq reads it back: quoted when it is empty or holds a blank, quote or backslash.
std::string Quoted(const std::string& value) {
  // E.g. "db1" stays as is, "my db" becomes 'my db', "a'b" becomes 'a\'b', and an empty value
  // becomes ''.
  const bool plain = !value.empty() && std::none_of(value.begin(), value.end(), [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '\'' || c == '\\';
  });
  if (plain) return value;
  std::string text = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') text.push_back('\\');
    text.push_back(c);
  }
  text.push_back('\'');
  return text;
}

// libpq marks password-like options with '*' in dispchar; the two names are checked as well.
bool IsSecret(const PQconninfoOption& option) {
  const std::string_view keyword = option.keyword;
  return (option.dispchar != nullptr &&
          std::string_view(option.dispchar).find('*') != std::string_view::npos) ||
         keyword == "password" || keyword == "sslpassword";
}

// Whether text could hold a password that a parse error would repeat: libpq's messages quote
// the piece they stumbled over.
bool MayHoldPassword(std::string_view text) {
  // Lower-cased so that "PASSWORD=" is caught. A URI with both "://" and '@' may carry
  // user:password@.
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("password") != std::string::npos ||
         (lower.find("://") != std::string::npos && lower.find('@') != std::string::npos);
}

bool IsServiceName(std::string_view text) {
  return !text.empty() && text.find("://") == std::string_view::npos &&
         std::none_of(text.begin(), text.end(), [](char c) {
           return c == '=' || c == '\'' || c == '\\' || std::isspace(static_cast<unsigned char>(c));
         });
}

constexpr const char* kUsePassFile =
    "keep the password in libpq's password file (~/.pgpass, or the file PGPASSFILE names) or "
    "in a service file (service=NAME), never in the connection string";

}  // namespace

std::optional<ConnectionSettings> ConnectionSettings::Parse(std::string_view conninfo,
                                                            std::string* error) {
  const std::string text =
      IsServiceName(conninfo) ? "service=" + std::string(conninfo) : std::string(conninfo);
  char* parseError = nullptr;
  std::unique_ptr<PQconninfoOption, OptionsFree> options(
      PQconninfoParse(text.c_str(), &parseError));
  if (!options) {
    *error =
        "the line server's connection string is neither \"key=value ...\" nor a "
        "postgresql:// URI";
    // libpq's message is appended only when the text cannot hold a password; trailing whitespace
    // is trimmed so the closing parenthesis sits right after it.
    if (parseError != nullptr && !MayHoldPassword(text)) {
      std::string detail = parseError;
      while (!detail.empty() && std::isspace(static_cast<unsigned char>(detail.back()))) {
        detail.pop_back();
      }
      *error += " (" + detail + ")";
    }
    // Freed on both paths; parseError stays null when parsing succeeds.
    PQfreemem(parseError);
    return std::nullopt;
  }
  PQfreemem(parseError);

  ConnectionSettings parsed;
  bool secret = false;
  bool hasTimeout = false;
  bool hasEncoding = false;
  // The array ends at an entry with a null keyword and lists every option libpq knows. val is null
  // for those the string did not set, so only given keys are kept.
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (option->val == nullptr) continue;
    // Secret values are skipped even on the way to failure, so the error built below repeats the
    // other keys but never a password.
    if (IsSecret(*option)) {
      secret = true;
      continue;
    }
    const std::string keyword = option->keyword;
    hasTimeout = hasTimeout || keyword == "connect_timeout";
    hasEncoding = hasEncoding || keyword == "client_encoding";
    parsed.parameters_.emplace_back(keyword, option->val);
  }
  if (!hasTimeout) {
    parsed.parameters_.emplace_back("connect_timeout", std::to_string(kDefaultConnectTimeout));
  }
  for (const auto& [keyword, value] : parsed.parameters_) {
    if (!parsed.description_.empty()) parsed.description_.push_back(' ');
    parsed.description_ += keyword + "=" + Quoted(value);
  }
  if (secret) {
    *error = "the line server's connection string (" + parsed.description_ +
             ") holds a password: " + kUsePassFile;
    return std::nullopt;
  }
  // Rows carry UTF-8 whatever the station's locale; the server converts for other clients.
  if (!hasEncoding) parsed.parameters_.emplace_back("client_encoding", "UTF8");
  parsed.parameters_.emplace_back("fallback_application_name", "tolvarex");
  return parsed;
}

}  // namespace tolvarex::line
