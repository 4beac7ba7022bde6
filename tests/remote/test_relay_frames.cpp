// Sealed frames against the published XChaCha20-Poly1305 vector, random codes
// and the phone link.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/base/TextUtil.h"
#include "remote/Relay.h"

using namespace quor;

namespace {

// Exercises frame sealing from both ends: a known ciphertext is rearranged into nonce, tag,
// ciphertext and opened, then freshly sealed frames are reopened and must fail once the key, the
// associated data or a byte changes. The remaining tests cover the random generators and the link
// that carries the key to the phone. The tests share only the two helpers and no state, so they
// can run in any order.
std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // An odd last digit is dropped: "abc" yields the single byte 0xab.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::array<uint8_t, 32> vectorKey() {
  std::array<uint8_t, 32> k{};
  for (int i = 0; i < 32; ++i) k[static_cast<size_t>(i)] = static_cast<uint8_t>(0x80 + i);
  return k;
}

TEST(RelayFrames, OpenThePublishedVectorInOurLayout) {
  const std::string plain =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
      "be it.";
  const std::vector<uint8_t> ad = fromHex("50515253c0c1c2c3c4c5c6c7");
  const std::vector<uint8_t> nonce = fromHex("404142434445464748494a4b4c4d4e4f5051525354555657");
  const std::vector<uint8_t> ct = fromHex(
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c2"
      "16cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f615c6"
      "8b13b52e");
  const std::vector<uint8_t> tag = fromHex("c0875924c1c7987947deafd8780acf49");
  std::vector<uint8_t> frame = nonce;
  frame.insert(frame.end(), tag.begin(), tag.end());
  frame.insert(frame.end(), ct.begin(), ct.end());
  // Copied as a byte range, so values above 0x7f such as 0xc0 stay in the associated data
  // unchanged.
  const std::string adText(ad.begin(), ad.end());
  EXPECT_EQ(openBox(vectorKey(), adText, frame), plain);

  // The tag goes before the ciphertext: the combined order does not open.
  std::vector<uint8_t> combined = nonce;
  combined.insert(combined.end(), ct.begin(), ct.end());
  combined.insert(combined.end(), tag.begin(), tag.end());
  EXPECT_FALSE(openBox(vectorKey(), adText, combined).has_value());
}

TEST(RelayFrames, SealedFramesOpenOnlyWithTheirKeyAndData) {
  const auto key = vectorKey();
  const auto frame = sealBox(key, "room|rep|7", "200 application/json\n{}");
  // 24 bytes of nonce and 16 of tag precede the ciphertext, which is as long as the 23-byte
  // plaintext.
  ASSERT_EQ(frame.size(), 40u + 23u);
  EXPECT_EQ(openBox(key, "room|rep|7", frame), "200 application/json\n{}");
  EXPECT_NE(sealBox(key, "a", "x"), sealBox(key, "a", "x"));  // a new nonce each time
  for (const char* ad : {"room|rep|8", "moor|rep|7", "room|req|7", "room|rep|7 ", ""})
    EXPECT_FALSE(openBox(key, ad, frame).has_value()) << ad;
  auto other = key;
  other[31] ^= 1;
  EXPECT_FALSE(openBox(other, "room|rep|7", frame).has_value());
  // In the 63-byte frame, steps of 7 hit the nonce (0 to 21), the tag (28, 35) and the ciphertext
  // (42 to 56).
  for (size_t i = 0; i < frame.size(); i += 7) {
    auto flipped = frame;
    flipped[i] ^= 0x10;
    EXPECT_FALSE(openBox(key, "room|rep|7", flipped).has_value()) << i;
  }
  const auto empty = sealBox(key, "ad", "");
  ASSERT_EQ(empty.size(), 40u);
  // An empty message opens to an engaged empty string, distinct from the nullopt of a failure.
  EXPECT_EQ(openBox(key, "ad", empty), "");
  EXPECT_FALSE(openBox(key, "ad", std::vector<uint8_t>(empty.begin(), empty.end() - 1)).has_value());
}

TEST(RelayFrames, RandomCodesAndBytes) {
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string code = randomCode(24);
    ASSERT_EQ(code.size(), 24u);
    for (char c : code) {
      ASSERT_NE(std::string_view("abcdefghjkmnpqrstuvwxyz23456789").find(c), std::string_view::npos) << c;
      seen.insert(c);
    }
  }
  // 4800 draws over 31 symbols make a missing one practically impossible, so a smaller set means
  // part of the alphabet is unreachable.
  EXPECT_EQ(seen.size(), 31u);
  EXPECT_EQ(randomCode(0), "");
  EXPECT_EQ(randomBytes(5).size(), 5u);
  EXPECT_NE(randomBytes(32), randomBytes(32));
}

TEST(RelayFrames, PhoneLink) {
  RelayConfig c;
  c.url = "https://relay.example.org/q/relay.php";
  c.room = "room";
  c.phoneToken = "tok";
  c.key = vectorKey();
  const std::string link = relayPhoneUrl(c);
  // The script name gives way to a fragment, which browsers do not send to the server.
  const std::string head = "https://relay.example.org/q/#r=room&t=tok&k=";
  ASSERT_EQ(link.substr(0, head.size()), head);
  // 32 bytes are 256 bits, or 43 base64 characters of 6 bits without padding.
  EXPECT_EQ(link.size() - head.size(), 43u);
  EXPECT_EQ(base64Decode(link.substr(head.size())),
            std::vector<uint8_t>(c.key.begin(), c.key.end()));
  // With no slash to cut at, the whole URL stays in front of the fragment.
  c.url = "relay";
  EXPECT_EQ(relayPhoneUrl(c).substr(0, 9), "relay#r=r");
}

}  // namespace
