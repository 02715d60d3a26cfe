/*
 * Exercises the signed wrapper around a catalogue: base64 payload, base64 signature and the public
 * key that must match them. Envelopes are signed on the spot by the signing helpers, then damaged
 * in one chosen way and passed to verification, whose error text tells which step refused them.
 * Further tests read and write the envelope's own JSON form, where nothing is verified yet, and
 * hold its two readers to the same answers. The last test checks the key that the program is
 * configured with.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_signing.hpp"
#include "swaylet_core/catalog.hpp"
#include "swaylet_core/crypto.hpp"

namespace {

namespace catalog = swaylet_core::catalog;
namespace crypto = swaylet_core::crypto;
using catalog_signing::sign_bytes;
using catalog_signing::signed_envelope;
using catalog_signing::test_key;

// The shortest payload that passes every step. Its 43 bytes leave a remainder of one when divided
// by three, so its base64 text ends in padding, which the test of missing padding relies on.
constexpr std::string_view kMinimal = R"({"kind":"catalog","issuedAt":1,"charms":[]})";

std::string encode(std::string_view bytes) {
  return crypto::base64_encode(crypto::as_bytes(bytes));
}

std::string encode(const std::vector<std::uint8_t>& bytes) {
  return crypto::base64_encode(bytes);
}

// The outcome as the callers show it: "ok" or the error's text.
std::string outcome(const catalog::SignedCatalog& envelope, std::string_view key) {
  // The error carries the step's own wording, so comparing texts also shows which step refused the
  // envelope, not just that one did.
  const auto r = catalog::verify(envelope, key);
  return r ? "ok" : r.error().to_string();
}

TEST(CatalogEnvelope, VerificationStepsRunInOrderWithTheirReasons) {
  const std::string key = test_key().public_base64();
  const catalog::SignedCatalog good = signed_envelope(kMinimal);
  const auto signature_bytes = *crypto::base64_decode(good.signature);
  // An Ed25519 signature is 64 bytes long. Dropping one byte and adding one give 63 and 65, which
  // must fail as a garbled envelope before any signature is compared.
  const crypto::Bytes short_signature(signature_bytes.begin(), signature_bytes.end() - 1);
  auto long_signature = signature_bytes;
  long_signature.push_back(0);
  std::string unpadded_payload = good.payload;
  // Strips the "=" signs only. If the payload's length were a multiple of three there would be
  // none to strip, the text would equal the good one and the row expecting a refusal would fail.
  while (unpadded_payload.ends_with('='))
    unpadded_payload.pop_back();
  std::string unpadded_signature = good.signature;
  while (unpadded_signature.ends_with('='))
    unpadded_signature.pop_back();
  std::string flipped = std::string(kMinimal);
  // Index 10 is the "a" in "catalog", which turns into a backtick. The text is still well-formed
  // JSON, but the row expects the signature error, not a complaint about the kind.
  flipped[10] ^= 0x01;

  const std::string key_invalid = "catalogue signature: the app's public key is invalid";
  const std::string garbled = "catalogue signature: the catalogue is garbled";
  const std::string not_valid = "catalogue signature: the catalogue's signature is not valid";
  struct Case {
    const char* name;
    catalog::SignedCatalog envelope;
    std::string key;
    std::string expected;
  };
  // The rows move from the key through the envelope, the signature and the JSON reading to the
  // kind and the validation. White space around a base64 text is dropped, but a line break inside
  // it is refused. The signature covers the decoded payload bytes, so one made over the base64
  // text does not count. A missing kind is a reading error, while a wrong kind has its own
  // message.
  const std::vector<Case> cases = {
      {"good", good, key, "ok"},
      {"white space around every text",
       {" \n" + good.payload + "\r\n", "\t" + good.signature + " "},
       "\n " + key + " \n",
       "ok"},
      {"key not base64", good, "not a key!", key_invalid},
      {"key of 31 bytes", good, encode(std::string(31, 'k')), key_invalid},
      {"key of 33 bytes", good, encode(std::string(33, 'k')), key_invalid},
      {"key not on the curve", good, encode(std::string(32, '\xff')), key_invalid},
      {"key with a line break inside", good, key.substr(0, 20) + "\n" + key.substr(20),
       key_invalid},
      {"bad key wins over a garbled envelope", {"%%%", "%%%"}, "", key_invalid},
      {"payload not base64", {"e30*", good.signature}, key, garbled},
      {"payload without padding", {unpadded_payload, good.signature}, key, garbled},
      {"payload with a line break inside",
       {good.payload.substr(0, 8) + "\n" + good.payload.substr(8), good.signature},
       key,
       garbled},
      {"signature without padding", {good.payload, unpadded_signature}, key, garbled},
      {"signature of 63 bytes", {good.payload, encode(short_signature)}, key, garbled},
      {"signature of 65 bytes", {good.payload, encode(long_signature)}, key, garbled},
      {"garbled payload wins over a short signature",
       {"e30", encode(short_signature)},
       key,
       garbled},
      {"one payload byte changed", {encode(flipped), good.signature}, key, not_valid},
      {"signature over the base64 text", {good.payload, sign_bytes(good.payload)}, key, not_valid},
      {"signed by another key", signed_envelope(kMinimal, catalog_signing::stranger_key()), key,
       not_valid},
      {"empty payload signed", signed_envelope(""), key, "catalogue is not readable"},
      {"JSON white space around the document",
       signed_envelope(" \t\r\n" + std::string(kMinimal) + "\n\r\t "), key, "ok"},
      {"junk after the document", signed_envelope(std::string(kMinimal) + " x"), key,
       "catalogue is not readable"},
      {"byte-order mark", signed_envelope("\xEF\xBB\xBF" + std::string(kMinimal)), key,
       "catalogue is not readable"},
      {"a second document", signed_envelope(std::string(kMinimal) + "{}"), key,
       "catalogue is not readable"},
      {"kind capitalised", signed_envelope(R"({"kind":"Catalog","issuedAt":1,"charms":[]})"), key,
       "not a charm catalogue"},
      {"kind longer", signed_envelope(R"({"kind":"catalogue","issuedAt":1,"charms":[]})"), key,
       "not a charm catalogue"},
      {"kind missing", signed_envelope(R"({"issuedAt":1,"charms":[]})"), key,
       "catalogue is not readable"},
      {"validation runs last",
       signed_envelope(R"({"kind":"catalog","issuedAt":1,"charms":[{"id":"-star","version":1,)"
                       R"("files":[]}]})"),
       key, "catalogue is invalid: bad charm id \"-star\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.envelope, c.key), c.expected) << c.name;
  }
}

TEST(CatalogEnvelope, SignatureCheckReturnsTheExactSignedBytes) {
  // The leading blanks, the closing line break and the missing keys are deliberate: this step
  // neither trims nor parses, so the bytes must come back exactly as signed.
  const std::string payload = "  {\"kind\":\"catalog\"}\n";
  const auto bytes =
      catalog::verify_signature(signed_envelope(payload), test_key().public_base64());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, payload);
}

// Any single change to the signed bytes or to the signature is refused, and so
// is any single change to either base64 text.
TEST(CatalogEnvelope, EveryFlippedBitOrCharacterIsRefused) {
  const std::string key = test_key().public_base64();
  const std::string payload =
      R"({"kind":"catalog","issuedAt":1700000000,"charms":[],"features":{"fun":true}})";
  const catalog::SignedCatalog good = signed_envelope(payload);
  // Without this, the loops below would prove nothing: an envelope refused for some other reason
  // would pass every one of their checks.
  ASSERT_TRUE(catalog::verify(good, key));
  const auto payload_bytes = *crypto::base64_decode(good.payload);
  const auto signature_bytes = *crypto::base64_decode(good.signature);

  for (std::size_t i = 0; i < payload_bytes.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      auto changed = payload_bytes;
      changed[i] ^= static_cast<std::uint8_t>(1u << bit);
      EXPECT_FALSE(catalog::verify({encode(changed), good.signature}, key))
          << "payload byte " << i << " bit " << bit;
    }
  }
  // 64 bytes of 8 bits each make 512 envelopes, each differing from the good one in a single
  // signature bit.
  for (std::size_t i = 0; i < signature_bytes.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      auto changed = signature_bytes;
      changed[i] ^= static_cast<std::uint8_t>(1u << bit);
      EXPECT_FALSE(catalog::verify({good.payload, encode(changed)}, key))
          << "signature byte " << i << " bit " << bit;
    }
  }
  // A pointer to member lets the same loop damage first the payload text and then the signature
  // text.
  for (std::string catalog::SignedCatalog::*field :
       {&catalog::SignedCatalog::payload, &catalog::SignedCatalog::signature}) {
    for (std::size_t i = 0; i < (good.*field).size(); ++i) {
      // Each mask flips one bit of a character. 0x20 swaps the case of a letter, which stays
      // inside the base64 alphabet. 0x04 turns "Q" into "U"; just before "==" those two differ
      // only in bits that carry no data, so a decoder that ignored such leftover bits would let
      // the change through.
      for (const char mask : {'\x01', '\x02', '\x04', '\x20'}) {
        catalog::SignedCatalog changed = good;
        (changed.*field)[i] ^= mask;
        EXPECT_FALSE(catalog::verify(changed, key)) << "character " << i;
      }
    }
  }
}

TEST(CatalogEnvelope, ReadsTheCacheFileForm) {
  struct Case {
    const char* text;
    bool reads;
  };
  // Members may come in either order and unknown ones are skipped, but a repeated or non-text
  // signature is refused, as is anything but white space after the object. Reading does not judge
  // the contents: "AA==" holds a single byte, far too short for a signature, and still reads.
  const Case cases[] = {
      {R"({"payload":"e30=","signature":"AA=="})", true},
      {R"({"signature":"AA==","payload":"e30="})", true},
      {R"({"payload":"e30=","comment":{"any":[1]},"signature":"AA=="})", true},
      {" {\"payload\":\"e30=\",\"signature\":\"AA==\"} \r\n\t", true},
      {R"({"payload":"e30="})", false},
      {R"({"payload":"e30=","signature":"AA==","signature":"AA=="})", false},
      {R"({"payload":"e30=","signature":5})", false},
      {R"({"payload":null,"signature":"AA=="})", false},
      {R"({"payload":"e30=","signature":"AA=="} x)", false},
      {R"(["e30=","AA=="])", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catalog::SignedCatalog::from_json_text(c.text).has_value(), c.reads) << c.text;
  }
  // The server's answer is read by the same grammar; the two readers agree.
  const std::string_view more[] = {
      R"({"payload":"a\nb\u00e9","skip":[1.5e300,{"x":"\ud83c\udf40"}],"signature":"s"})",
      R"({"payload":"e30=","skip":1e400,"signature":"AA=="})",
      R"({"payload":"e30=","skip":1.8e308,"signature":"AA=="})",
      R"({"payload":"e30=","skip":"\udc00","signature":"AA=="})",
      R"({"payload":"\udc00","signature":"AA=="})",
      R"({"payload":"e30=","signature":"AA==","payload":"x"})",
      R"({"payload":{"deep":[[["x"]]]},"signature":"AA=="})",
      R"({"payload":["x"],"signature":"AA=="})",
      R"({"payload":"e30=","signature":"AA==","skip":[[[[)",
      R"("just a text")",
      "{\"payload\":\"e30=\",\"signature\":\"AA==\"}\0",
      "{\"payload\":\"e30=\",\"signature\":\"AA==\",\"x\":\"\xff\"}",
      // A character's first byte at the very end: nothing may be written
      // past the body while it is read in place.
      "\"ppa8888~8888.\xf1&",
      // Containers inside a top-level array.
      "\t[\t[]1",
      "[[1,{\"a\":[]}],{}]",
      // A line break read as part of a broken character.
      "\"s\xd9\n\xbb\xbb\xbf\"s\xbb\xbf"
      "c",
      "{\n\"payload\":\"a\\n\\n\",\n\"x\": \"\xd9\n\n\"}",
      "{\"payload\":\"\xf0",
  };
  // Both readers must accept or refuse together, with equal envelopes or equal error texts. The
  // response reader gets its own copy, so the view stays intact for the messages. A failed ASSERT
  // leaves only this lambda, and the remaining texts are still compared.
  auto agree = [](std::string_view text) {
    const auto from_text = catalog::SignedCatalog::from_json_text(text);
    const auto from_body = catalog::SignedCatalog::from_response(std::string(text));
    ASSERT_EQ(from_body.has_value(), from_text.has_value())
        << text << (from_body ? "" : " -> " + from_body.error());
    if (from_text) {
      EXPECT_EQ(*from_body, *from_text) << text;
    } else {
      EXPECT_EQ(from_body.error(), from_text.error().to_string()) << text;
    }
  };
  for (const Case& c : cases)
    agree(c.text);
  for (std::string_view text : more)
    agree(text);
  // Agreement alone would not notice both readers being wrong in the same way, so the first text
  // is also checked by value: the escape for e-acute must arrive as the two UTF-8 bytes C3 A9.
  const auto body = catalog::SignedCatalog::from_response(std::string(more[0]));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->payload, "a\nb\xC3\xA9");
  EXPECT_EQ(body->signature, "s");

  // This row has the signature first, which shows that the fields are matched by name and not by
  // position.
  const auto read = catalog::SignedCatalog::from_json_text(cases[1].text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->payload, "e30=");
  EXPECT_EQ(read->signature, "AA==");
}

TEST(CatalogEnvelope, WritesCompactAndReadsBackUnchanged) {
  // The blank and the line break around the payload must survive writing and reading; trimming
  // belongs to verification, not to storage.
  const catalog::SignedCatalog envelope{" e30=\n", "AA=="};
  const std::string written = envelope.to_json_text();
  EXPECT_EQ(written, "{\"payload\":\" e30=\\n\",\"signature\":\"AA==\"}");
  const auto back = catalog::SignedCatalog::from_json_text(written);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, envelope);
}

TEST(CatalogEnvelope, ConfiguredKeyIsAUsableKey) {
  const auto key = catalog::configured_public_key();
  // 32 key bytes take eleven groups of four base64 characters, padding included, hence 44.
  EXPECT_EQ(key.size(), 44u);
  // A catalogue signed for another key fails on the signature, not on the key.
  EXPECT_EQ(outcome(signed_envelope(kMinimal), key),
            "catalogue signature: the catalogue's signature is not valid");
}

}  // namespace
