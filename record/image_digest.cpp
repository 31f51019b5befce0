#include "record/image_digest.h"

#include <openssl/evp.h>

namespace tolvarex::record {

std::string ImageSha256(std::span<const uint8_t> image) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The one-shot EVP call: the low-level SHA256() is deprecated in OpenSSL 3.
  if (EVP_Digest(image.data(), image.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
      length != 32) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

}  // namespace tolvarex::record
