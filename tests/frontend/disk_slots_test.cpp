/*
 * Checks the fixed mapping from slot numbers to device paths that the disk scan walks through. One
 * test pins the names where the pattern changes, one goes through the whole table for uniqueness
 * and order, and one covers refused calls.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/disk_slots.h"

namespace {

// A failed lookup is reported with its slot number but does not stop the calling test.
std::string SlotPath(std::uint32_t slot) {
    char path[kDiskSlotPathSize];
    EXPECT_TRUE(DiskSlotPath(slot, path, sizeof path)) << slot;
    return path;
}

// Slot 8193 is 2 * 4096 + 1, so letter c and number 1. Slot 65562 is 26 past sda, the first name
// with two letters.
TEST(DiskSlots, NamesAtTheBoundaries) {
    struct Case {
        std::uint32_t slot;
        const char* path;
    };
    const Case cases[] = {
        {0, "/dev/sd-0a"},        {1, "/dev/sd-1a"},       {4095, "/dev/sd-4095a"}, {4096, "/dev/sd-0b"},
        {8193, "/dev/sd-1c"},     {65535, "/dev/sd-4095p"}, {65536, "/dev/sda"},     {65537, "/dev/sdb"},
        {65561, "/dev/sdz"},      {65562, "/dev/sdaa"},     {65587, "/dev/sdaz"},    {65588, "/dev/sdba"},
        {66237, "/dev/sdzz"},     {66238, "/dev/sdaaa"},    {66239, "/dev/sdaab"},   {66263, "/dev/sdaaz"},
        {66264, "/dev/sdaba"},    {66913, "/dev/sdazz"},    {66914, "/dev/sdbaa"},   {67535, "/dev/sdbxx"},
    };
    for (const Case& c : cases) EXPECT_EQ(SlotPath(c.slot), c.path) << c.slot;
}

TEST(DiskSlots, EveryNameOnceAndKernelNamesInOrder) {
    std::set<std::string> seen;
    std::string previousKernelName;
    for (std::uint32_t slot = 0; slot < kDiskSlotCount; ++slot) {
        std::string path = SlotPath(slot);
        ASSERT_LT(path.size(), kDiskSlotPathSize);
        // The second member is false when the path was already in the set.
        EXPECT_TRUE(seen.insert(path).second) << path;
        if (slot < kArrayNodeSlotCount) {
            ASSERT_EQ(path.rfind("/dev/sd-", 0), 0u) << path;
            continue;
        }
        std::string letters = path.substr(7);
        ASSERT_EQ(path.rfind("/dev/sd", 0), 0u);
        for (char c : letters) ASSERT_TRUE(c >= 'a' && c <= 'z') << path;
        // The kernel's order: shorter names first, then alphabetical.
        if (!previousKernelName.empty()) {
            // Length must be compared first: "z" comes before "aa" although it sorts after it.
            bool after = letters.size() > previousKernelName.size() ||
                         (letters.size() == previousKernelName.size() && letters > previousKernelName);
            EXPECT_TRUE(after) << previousKernelName << " then " << letters;
        }
        previousKernelName = letters;
    }
    EXPECT_EQ(seen.size(), kDiskSlotCount);
}

TEST(DiskSlots, OutsideTheTableOrBufferTooSmall) {
    char path[kDiskSlotPathSize] = "untouched";
    EXPECT_FALSE(DiskSlotPath(kDiskSlotCount, path, sizeof path));
    EXPECT_STREQ(path, "");
    char small[13];
    EXPECT_FALSE(DiskSlotPath(65535, small, sizeof small));  // "/dev/sd-4095p" needs 14
    EXPECT_STREQ(small, "");
    // "/dev/sda" needs only 9 bytes, so the same buffer is enough here.
    EXPECT_TRUE(DiskSlotPath(65536, small, sizeof small));
    EXPECT_FALSE(DiskSlotPath(0, nullptr, 10));
}

}  // namespace
