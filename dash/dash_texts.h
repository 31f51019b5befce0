#pragma once
// The page's texts in English and Simplified Chinese, as the program's other texts come.
#include <string>
#include <string_view>

namespace tolvarex::dash {

// Whether a browser's Accept-Language header asks for Chinese before English: the language of
// the highest weight that is one of the two wins; English when neither is named.
[[nodiscard]] bool WantsChinese(std::string_view acceptLanguage);

// {"lang": "en" | "zh", "texts": {key: text, ...}} for that header.
[[nodiscard]] std::string TextsJson(std::string_view acceptLanguage);

}  // namespace tolvarex::dash
