// Fuzzes the reading of the catalogue envelope from a server's answer, which
// keeps only the two texts it needs, against the reading of the cached file,
// which builds the whole document: both follow one grammar, so they must
// take and refuse the same bodies, with the same texts and the same reasons.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "swaylet_core/catalog.hpp"

namespace {

namespace catalog = swaylet_core::catalog;

using fuzz_support::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto from_body = catalog::SignedCatalog::from_response(std::string(body));
  const auto from_text = catalog::SignedCatalog::from_json_text(body);
  check(from_body.has_value() == from_text.has_value());
  if (from_text) {
    check(*from_body == *from_text);
    // What is cached reads back as what was received.
    check(catalog::SignedCatalog::from_json_text(from_text->to_json_text()) == *from_text);
  } else {
    check(from_body.error() == from_text.error().to_string());
  }
  return 0;
}
