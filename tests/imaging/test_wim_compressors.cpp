// The compressors against the library's own decompressors, chunk by chunk: inputs chosen for
// the corners of each format (a single byte, the ten-byte tail the LZX call translation leaves
// alone, x86 call bytes, long runs, matches longer than the short length fields, incompressible
// noise, a full 32 KiB chunk), and the Huffman code builder that both rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/Compressor.h"
#include "imaging/Decompressor.h"
#include "imaging/HuffmanEncoder.h"

namespace vk::test {
namespace {

// Round-trips generated inputs through each compressor and the matching decompressor, then checks
// refusals and Huffman code lengths on their own. The noise generator feeds both the input list
// and the small-output test; it is a shift-and-xor generator with fixed seeds, so a failure
// repeats exactly. Its seed must not be zero, since zero stays zero and would give a run of equal
// bytes instead of noise. The parameterized tests run once for Xpress and once for LZX, while the
// refusal and Huffman tests stand alone and share no state with them.
std::vector<uint8_t> CompressorNoise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    b = static_cast<uint8_t>(seed);
  }
  return v;
}

// When `shrinks` is false the test accepts either outcome: a refusal, or a smaller result that
// must then decompress correctly.
struct Input {
  const char* what;
  std::vector<uint8_t> bytes;
  bool shrinks;  // a compressor must make it smaller
};

std::vector<Input> CompressorInputs() {
  std::vector<Input> inputs;
  inputs.push_back({"one byte", {0x41}, false});
  // Only the first E8 lies before the last ten bytes; the second, at offset 5, is inside that
  // tail.
  inputs.push_back({"eleven bytes with a call", {0xE8, 1, 0, 0, 0, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 7}, false});
  std::string text;
  while (text.size() < 32768) text += "the writing side of the library, line " + std::to_string(text.size() % 97) + "\n";
  inputs.push_back({"text, a full chunk", std::vector<uint8_t>(text.begin(), text.begin() + 32768), true});
  inputs.push_back({"one long run", std::vector<uint8_t>(20000, 'z'), true});
  std::vector<uint8_t> calls = CompressorNoise(30000, 7);
  for (size_t i = 0; i < calls.size(); i += 11) calls[i] = 0xE8;
  // The last multiple of 97 below 30000 is 29973, so the five copied bytes end at 29978, still
  // inside the buffer.
  for (size_t i = 0; i < calls.size(); i += 97) std::memcpy(&calls[i], "\xE8\x10\x00\x00\x00", 5);
  inputs.push_back({"x86 call bytes", calls, false});
  std::vector<uint8_t> longMatches = CompressorNoise(1000, 3);
  for (int i = 0; i < 20; ++i) longMatches.insert(longMatches.end(), longMatches.begin(), longMatches.begin() + 1000);
  // The 1000 noise bytes and their 20 copies make 21000; growing to a full chunk adds 11768 zero
  // bytes, so the input also ends in a long run.
  longMatches.resize(32768);
  inputs.push_back({"matches of up to 1000 bytes", longMatches, true});
  inputs.push_back({"noise", CompressorNoise(32768, 11), false});
  inputs.push_back({"a short last chunk", CompressorNoise(4097, 5), false});
  return inputs;
}

class CompressorRoundTrip : public ::testing::TestWithParam<imaging::Compression> {};

TEST_P(CompressorRoundTrip, EveryChunkDecompressesToItself) {
  auto compressor = imaging::MakeCompressor(GetParam(), 32768);
  ASSERT_TRUE(compressor) << compressor.error().text;
  auto decompressor = imaging::MakeDecompressor(GetParam(), 32768);
  ASSERT_TRUE(decompressor) << decompressor.error().text;
  // One compressor and one decompressor serve the whole list, so state left over from an earlier
  // chunk would show up as a failure in a later one.
  for (const Input& input : CompressorInputs()) {
    SCOPED_TRACE(input.what);
    const size_t n = input.bytes.size();
    std::vector<uint8_t> out(n, 0xCC);
    // The limit of n - 1 means that a nonzero result has to be a real saving. For the one-byte
    // input the limit is 0.
    const size_t packed = (*compressor)->Compress(input.bytes.data(), n, out.data(), n - 1);
    if (input.shrinks) {
      ASSERT_NE(packed, 0u);
      EXPECT_LT(packed, n / 2);
    }
    if (packed == 0) continue;  // stored as it is: nothing to decompress
    ASSERT_LT(packed, n);
    std::vector<uint8_t> back(n);
    Status decoded = (*decompressor)->Decompress(out.data(), packed, back.data(), n);
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_TRUE(back == input.bytes);
  }
}

TEST_P(CompressorRoundTrip, AnOutputTooSmallIsRefusedNotOverrun) {
  auto compressor = imaging::MakeCompressor(GetParam(), 32768);
  ASSERT_TRUE(compressor);
  const std::vector<uint8_t> noise = CompressorNoise(32768, 99);
  // The buffer is really larger than the 1000 bytes the compressor is told about, so a write past
  // the limit lands in memory the test owns and shows as a changed 0xAB.
  std::vector<uint8_t> out(32768 + 64, 0xAB);
  EXPECT_EQ((*compressor)->Compress(noise.data(), noise.size(), out.data(), 1000), 0u);
  for (size_t i = 1000; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << "written at " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, CompressorRoundTrip,
                         ::testing::Values(imaging::Compression::Xpress, imaging::Compression::Lzx),
                         [](const auto& info) { return std::string(imaging::CompressionName(info.param)); });

TEST(CompressorChoice, FormatsAndChunkSizesTheLibraryCannotWriteAreRefused) {
  struct Case {
    imaging::Compression compression;
    uint32_t chunkSize;
  };
  // 131072 and 4096 are powers of two, refused for the format they are paired with; 40000 is not a
  // power of two at all.
  for (const Case c : {Case{imaging::Compression::Lzms, 32768}, Case{imaging::Compression::None, 32768},
                       Case{imaging::Compression::Xpress, 1u << 17}, Case{imaging::Compression::Lzx, 4096},
                       Case{imaging::Compression::Lzx, 40000}}) {
    auto made = imaging::MakeCompressor(c.compression, c.chunkSize);
    EXPECT_FALSE(made) << imaging::CompressionName(c.compression) << " " << c.chunkSize;
  }
  auto lzms = imaging::MakeCompressor(imaging::Compression::Lzms, 32768);
  ASSERT_FALSE(lzms);
  EXPECT_NE(lzms.error().text.find("LZMS"), std::string::npos);
}

// The Kraft sum of a set of lengths, in units of 2^-maxLength.
uint64_t KraftUnits(const std::vector<uint8_t>& lengths, unsigned maxLength) {
  uint64_t sum = 0;
  for (uint8_t len : lengths) {
    // Length 0 marks a symbol without a code and adds nothing. Lengths 1, 2, 2 under a limit of 15
    // give 16384 + 8192 + 8192 = 32768, a complete code. A length must not exceed maxLength, or
    // the subtraction wraps.
    if (len) sum += uint64_t{1} << (maxLength - len);
  }
  return sum;
}

TEST(HuffmanEncoder, LengthsAreCompleteAndLimitedForEveryShapeOfFrequencies) {
  struct Case {
    const char* what;
    std::vector<uint32_t> freqs;
    unsigned maxLength;
  };
  // Fibonacci weights make each merge join the running total with the next symbol, so the tree
  // becomes a chain: 40 symbols reach depth 39, far over 15, while the first eight reach 7,
  // exactly the limit of the last case.
  std::vector<uint32_t> fibonacci(40);
  fibonacci[0] = fibonacci[1] = 1;
  for (size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  // 512 equal weights settle at 9 bits each: 512 * 2^(15 - 9) = 2^15.
  std::vector<uint32_t> flat(512, 5);
  std::vector<uint32_t> one(20, 0);
  one[7] = 9;
  std::vector<uint32_t> oneAtZero(20, 0);
  oneAtZero[0] = 9;
  const std::vector<Case> cases = {
      {"Fibonacci frequencies would need 39 bits", fibonacci, 15},
      {"equal frequencies", flat, 15},
      {"one symbol", one, 15},
      {"one symbol, symbol 0", oneAtZero, 15},
      {"Fibonacci under a 7-bit limit", std::vector<uint32_t>(fibonacci.begin(), fibonacci.begin() + 8), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> lengths(c.freqs.size());
    imaging::BuildHuffmanLengths(c.freqs.data(), static_cast<unsigned>(c.freqs.size()), c.maxLength,
                                 lengths.data());
    // A smaller sum would leave bit patterns without a symbol; a larger one could not be a prefix
    // code.
    EXPECT_EQ(KraftUnits(lengths, c.maxLength), uint64_t{1} << c.maxLength);
    for (size_t s = 0; s < lengths.size(); ++s) {
      EXPECT_LE(lengths[s], c.maxLength);
      // Symbols of frequency 0 may have a length too. With a single used symbol they must: its
      // code of at least 1 bit fills at most half the sum, so an unused symbol has to take the
      // rest.
      if (c.freqs[s]) {
        EXPECT_NE(lengths[s], 0) << "symbol " << s;
      }
    }
  }
  std::vector<uint32_t> none(30, 0);
  // Starting from 9 rather than 0 proves that the builder clears the lengths itself; left alone,
  // they would sum to 30 * 2^7 = 3840.
  std::vector<uint8_t> lengths(30, 9);
  imaging::BuildHuffmanLengths(none.data(), 30, 16, lengths.data());
  EXPECT_EQ(KraftUnits(lengths, 16), 0u);  // no code at all, which the decoders accept
}

}  // namespace
}  // namespace vk::test
