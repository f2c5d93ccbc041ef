/*
 * Judges a picture by the size its header claims and returns the decoded byte count; the side
 * checks come first because the multiplication relies on their bound.
 */
#include "app/cli/ImageBudget.h"

#include "app/cli/CliError.h"

namespace velumo::cli {

std::uint64_t checkImageSize(long long width, long long height, const std::string &source,
                             std::uint64_t fileBytes) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1) failInput(source + ": the image size " + size + " is not usable");
    if (width > kMaxImageSide || height > kMaxImageSide)
        failInput(source + ": the image is " + size + ", larger than " +
                  std::to_string(kMaxImageSide) + " pixels on a side");
    // Both sides are at most 2^14 now, so none of this can overflow.
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 8;
    // The side limit alone is not enough: 16384 x 16384 comes to 2^31 bytes and fails here, while
    // 16384 x 8192 is exactly 2^30 and passes.
    if (bytes > kMaxDecodedImageBytes)
        failInput(source + ": the image is " + size + ", which needs " +
                  std::to_string(bytes >> 20) + " MiB in memory; velumo reads pictures up to " +
                  std::to_string(kMaxDecodedImageBytes >> 20) + " MiB");
    // A 100-byte file is credited with 819200 decoded bytes, so 320 x 320 passes and 321 x 320
    // does not.
    if (fileBytes > 0 && fileBytes * kMaxDecodedBytesPerFileByte < bytes)
        failInput(source + ": the image is cut short (" + std::to_string(fileBytes) +
                  " bytes cannot hold a picture of " + size + ")");
    return bytes;
}

}  // namespace velumo::cli
