/*
 * Checks the digest helpers against published test vectors, as upper-case hex, and the incremental
 * class against a message fed in pieces.
 */
#include <gtest/gtest.h>

#include "platform/Digest.h"

namespace vk::platform {

TEST(Digest, KnownVectors) {
  EXPECT_EQ(Md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
}

// The SHA-256 of "abc" must come out the same from "ab" plus "c" and, after Reset, from one Update
// on the same object.
TEST(Digest, IncrementalEqualsWholeAndResets) {
  Digest d(Digest::Algorithm::Sha256);
  d.Update("ab");
  d.Update("c");
  EXPECT_EQ(d.HexUpper(), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  d.Reset();
  d.Update("abc");
  EXPECT_EQ(d.HexUpper(), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

}  // namespace vk::platform
