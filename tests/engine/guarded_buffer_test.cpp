// The guard regions around host arrays: a write one byte outside either end
// is found, and nothing else is.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/guarded_buffer.h"

namespace korvalin::engine {
namespace {

using Damage = GuardedBuffer::Damage;

unsigned char *bytesOf(const GuardedBuffer &buffer) { return static_cast<unsigned char *>(buffer.data()); }

TEST(GuardedBuffer, NoStorageForZeroBytes) {
  const GuardedBuffer buffer(0);
  EXPECT_EQ(buffer.data(), nullptr);
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.check(), Damage::None);
}

TEST(GuardedBuffer, ArrayIsZeroedAndAlignedForAnyElement) {
  for (std::size_t bytes : {1u, 4u, 12u, 4096u}) {
    const GuardedBuffer buffer(bytes);
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 16, 0u) << bytes << " bytes";
    for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(bytesOf(buffer)[i], 0) << "byte " << i;
    EXPECT_EQ(buffer.check(), Damage::None);
  }
}

TEST(GuardedBuffer, WritingEveryByteOfTheArrayLeavesTheGuards) {
  const GuardedBuffer buffer(12);
  std::memset(buffer.data(), 0xFF, buffer.size());
  EXPECT_EQ(buffer.check(), Damage::None);
}

// The storage holds the guards, so these writes stay inside the allocation;
// they stand for a block that writes one element too many.
TEST(GuardedBuffer, FindsAWriteOnePastTheEnd) {
  const GuardedBuffer buffer(12);
  bytesOf(buffer)[12] = 0;
  EXPECT_EQ(buffer.check(), Damage::PastEnd);
}

TEST(GuardedBuffer, FindsAWriteAtTheLastGuardByte) {
  const GuardedBuffer buffer(12);
  bytesOf(buffer)[12 + GuardedBuffer::kGuardBytes - 1] = 0x5A;
  EXPECT_EQ(buffer.check(), Damage::PastEnd);
}

TEST(GuardedBuffer, FindsAWriteJustBeforeTheStart) {
  const GuardedBuffer buffer(12);
  bytesOf(buffer)[-1] = 0;
  EXPECT_EQ(buffer.check(), Damage::BeforeStart);
}

// A write of the guard's own value cannot be seen: the reason the value is
// not one a block would likely write (0, all ones, a small integer).
TEST(GuardedBuffer, AWriteOfTheGuardValueItselfIsInvisible) {
  const GuardedBuffer buffer(4);
  bytesOf(buffer)[4] = GuardedBuffer::kGuardByte;
  EXPECT_EQ(buffer.check(), Damage::None);
}

TEST(GuardedBuffer, RestoringTheGuardsClearsTheDamage) {
  GuardedBuffer buffer(8);
  bytesOf(buffer)[8] = 1;
  bytesOf(buffer)[-3] = 1;
  ASSERT_NE(buffer.check(), Damage::None);
  buffer.restoreGuards();
  EXPECT_EQ(buffer.check(), Damage::None);
}

}  // namespace
}  // namespace korvalin::engine
