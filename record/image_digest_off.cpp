// A build without the record (and without its crypto library) names no contents.
#include "record/image_digest.h"

namespace tolvarex::record {

std::string ImageSha256(std::span<const uint8_t>) { return {}; }

}  // namespace tolvarex::record
