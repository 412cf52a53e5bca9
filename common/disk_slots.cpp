/*
 * Turns a slot number into a node name by finding its range, then splitting the rest into letters
 * and, for array nodes, a number.
 */
#include "common/disk_slots.h"

#include "common/text.h"

namespace {

constexpr std::uint32_t kArrayNodesPerLetter = 4096;
constexpr std::uint32_t kLetters = 26;
constexpr std::uint32_t kOneLetterEnd = kArrayNodeSlotCount + kLetters;                 // sdz + 1
constexpr std::uint32_t kTwoLetterEnd = kArrayNodeSlotCount + kLetters * (kLetters + 1);  // sdzz + 1

char Letter(std::uint32_t index) { return static_cast<char>('a' + index); }

}  // namespace

bool DiskSlotPath(std::uint32_t slot, char* dst, std::size_t dstSize) {
    if (dst == nullptr || dstSize == 0) return false;
    bool fits = false;
    if (slot < kArrayNodeSlotCount) {
        // Slot 65535 gives 4095 and letter 15, so sd-4095p.
        fits = FormatText(dst, dstSize, "/dev/sd-%u%c", slot % kArrayNodesPerLetter,
                          Letter(slot / kArrayNodesPerLetter));
    } else if (slot < kOneLetterEnd) {
        fits = FormatText(dst, dstSize, "/dev/sd%c", Letter(slot - kArrayNodeSlotCount));
    } else if (slot < kTwoLetterEnd) {
        std::uint32_t n = slot - kArrayNodeSlotCount;
        // Each - 1 skips the shorter names: n = 26 gives sdaa.
        fits = FormatText(dst, dstSize, "/dev/sd%c%c", Letter(n / kLetters - 1), Letter(n % kLetters));
    } else if (slot < kDiskSlotCount) {
        std::uint32_t n = slot - kArrayNodeSlotCount;
        std::uint32_t high = n / kLetters - 1;
        // n = 702 gives high = 26, so sdaaa; the last, 1999, gives 75 and then b, x, x.
        fits = FormatText(dst, dstSize, "/dev/sd%c%c%c", Letter(high / kLetters - 1), Letter(high % kLetters),
                          Letter(n % kLetters));
    }
    // This also covers slots past the table, where nothing was formatted.
    if (!fits) dst[0] = '\0';
    return fits;
}
