/*
 * Exercises a float ring buffer through a fixture that gives it four zeroed slots with
 * swapStorage, writes blocks with write, and reads every slot back oldest first with copyNewest.
 * The tests also read writeIndex and the raw samples vector directly. This pins down where wrapped
 * writes land, not just what copyNewest returns.
 */
#include <gtest/gtest.h>
#include <kx/audio/SampleRingBuffer.h>

#include <vector>

namespace
{

//==============================================================================
class SampleRingBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<float> storage (4, 0.0f);
        ring.swapStorage (storage);
    }

    void write (std::vector<float> values)
    {
        ring.write (values.data(), (int) values.size());
    }

    std::vector<float> newest() const
    {
        // One slot per value, because copyNewest fills the whole ring and not only the part
        // written so far.
        std::vector<float> copy ((size_t) ring.getSize());
        ring.copyNewest (copy.data());
        return copy;
    }

    kx::SampleRingBuffer ring;
};

TEST_F (SampleRingBufferTest, WrapsAfterExactlyNSamples)
{
    ASSERT_EQ (ring.getSize(), 4);

    write ({ 1.0f, 2.0f, 3.0f });
    EXPECT_EQ (ring.writeIndex, 3);
    // Only three of the four slots hold samples, so the oldest value is still the initial zero.
    EXPECT_EQ (newest(), (std::vector<float> { 0.0f, 1.0f, 2.0f, 3.0f }));

    write ({ 4.0f });
    // The fourth sample fills index 3, and the index wraps to 0 at once instead of on the next
    // write.
    EXPECT_EQ (ring.writeIndex, 0);
    EXPECT_EQ (newest(), (std::vector<float> { 1.0f, 2.0f, 3.0f, 4.0f }));
}

TEST_F (SampleRingBufferTest, KeepsTheNewestSamplesOldestFirstAfterWrapping)
{
    write ({ 1.0f, 2.0f, 3.0f });
    write ({ 4.0f, 5.0f, 6.0f, 7.0f });     // wraps inside the block

    EXPECT_EQ (ring.writeIndex, 3);
    EXPECT_EQ (newest(), (std::vector<float> { 4.0f, 5.0f, 6.0f, 7.0f }));
    EXPECT_EQ (ring.samples, (std::vector<float> { 5.0f, 6.0f, 7.0f, 4.0f }));
}

TEST_F (SampleRingBufferTest, ABlockLongerThanTheRingLeavesItsNewestWhereSingleWritesWould)
{
    write ({ 1.0f });
    write ({ 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f });

    // Eleven samples written one by one end at index 3.
    EXPECT_EQ (ring.writeIndex, 3);
    EXPECT_EQ (newest(), (std::vector<float> { 8.0f, 9.0f, 10.0f, 11.0f }));
    // 8 lands in slot 3 and 9 to 11 in slots 0 to 2; the earlier samples of the block are
    // overwritten.
    EXPECT_EQ (ring.samples, (std::vector<float> { 9.0f, 10.0f, 11.0f, 8.0f }));
}

TEST_F (SampleRingBufferTest, NewStorageRestartsEmptyAndHandsBackTheOld)
{
    write ({ 1.0f });

    std::vector<float> storage (2, 0.0f);
    ring.swapStorage (storage);

    EXPECT_EQ (ring.getSize(), 2);
    EXPECT_EQ (ring.writeIndex, 0);
    EXPECT_EQ (storage.size(), 4u);
    EXPECT_EQ (newest(), (std::vector<float> { 0.0f, 0.0f }));
}

TEST (SampleRingBuffer, AnEmptyRingIgnoresSamples)
{
    kx::SampleRingBuffer ring;
    const float sample = 1.0f;
    ring.write (&sample, 1);
    EXPECT_EQ (ring.getSize(), 0);
    EXPECT_EQ (ring.writeIndex, 0);
}

} // namespace
