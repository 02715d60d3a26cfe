/*
 * Keeps the current list of catalogue categories in one shared registry and turns a category id
 * into the text and sort position to show for it. Categories are read from JSON one at a time and
 * stored as a whole list, which labels then search by id. A label's text comes from the first
 * source that has one: the stored translation, the caller's lookup, the stored name, and last the
 * words of the id itself. An id the registry does not hold therefore still gets a label.
 */
#include "swaylet_core/categories.hpp"

#include <cwctype>
#include <limits>
#include <locale>

#include "record_read.hpp"
#include "swaylet_core/registry.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::categories {

namespace {

Registry<std::vector<CatalogCategory>>& registry() {
  // Built on first use, so code running during static initialisation cannot reach it before it
  // exists.
  static Registry<std::vector<CatalogCategory>> categories;
  return categories;
}

// One UTF-8 sequence's code point and length; an invalid byte stands alone.
std::pair<char32_t, std::size_t> first_code_point(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Reads the first byte without a check, so s must not be empty; words_from_id skips empty pieces
  // before calling.
  const unsigned char lead = b(0);
  const std::size_t length = lead < 0x80         ? 1
                             : (lead >> 5) == 6  ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 1;
  if (length == 1 || length > s.size()) {
    return {lead, 1};
  }
  // The shift leaves the lead byte's payload bits: 5, 4 or 3 of them for lengths 2, 3 and 4. For
  // the bytes C3 89, C3 & 1F gives 3, and 3 << 6 | 9 gives C9, the letter É.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) {
      return {lead, 1};
    }
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  return {cp, length};
}

// Upper case of one character by the C.UTF-8 locale's table (one-to-one
// mappings), ASCII alone when that locale is missing.
char32_t to_upper(char32_t cp) {
  static const std::ctype<wchar_t>* table = []() -> const std::ctype<wchar_t>* {
    try {
      static const std::locale utf8("C.UTF-8");
      return &std::use_facet<std::ctype<wchar_t>>(utf8);
    } catch (const std::runtime_error&) {
      return nullptr;
    }
  }();
  if (cp >= 'a' && cp <= 'z') {
    return cp - 'a' + 'A';
  }
  if (table == nullptr || cp < 0x80) {
    return cp;
  }
  return static_cast<char32_t>(table->toupper(static_cast<wchar_t>(cp)));
}

std::string words_from_id(std::string_view id) {
  std::string out;
  std::size_t start = 0;
  while (start <= id.size()) {
    // The last piece has no dash after it, so its end is clamped to the id's length; start then
    // passes that length and the loop ends. "good-luck" becomes "Good Luck", and doubled or outer
    // dashes add no extra spaces.
    const std::size_t dash = std::min(id.find('-', start), id.size());
    const std::string_view piece = id.substr(start, dash - start);
    if (!piece.empty()) {
      if (!out.empty()) {
        out += ' ';
      }
      const auto [cp, length] = first_code_point(piece);
      // Length 1 with a value of 0x80 or more is how first_code_point reports an invalid byte.
      if (cp < 0x80 || length > 1) {
        text::append_utf8(out, to_upper(cp));
      } else {
        out += piece[0];  // an invalid byte is kept as it is
      }
      out += piece.substr(length);
    }
    start = dash + 1;
  }
  return out;
}

}  // namespace

std::expected<CatalogCategory, json::Error> read_category(const json::Value& value) {
  CatalogCategory category;
  json::ObjectFields fields("struct CatalogCategory", {"id", "name", "translations", "sortOrder"},
                            json::UnknownKeys::refuse);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> detail::Done {
    if (key == "id")
      return json::assign(category.id, json::read_string(v));
    if (key == "name")
      return json::assign(category.name, json::read_string(v));
    if (key == "sortOrder")
      return json::assign(category.sort_order, json::read_i32(v));
    // With unknown keys refused, the one key left here is "translations".
    return json::assign(category.translations, detail::read_map<std::string>(v, json::read_string));
  });
  if (!walked) {
    return std::unexpected(walked.error());
  }
  if (auto r = fields.require({"id", "name"}); !r) {
    return std::unexpected(r.error());
  }
  return category;
}

void set(std::vector<CatalogCategory> categories) {
  registry().replace(std::move(categories));
}

std::vector<CatalogCategory> all() {
  return registry().copy();
}

Label label(std::string_view id, std::string_view language, const TextLookup& lookup) {
  // The match is copied out, so the caller's lookup below runs after the registry read has ended.
  const auto category = registry().read(
      [&](const std::vector<CatalogCategory>& list) -> std::optional<CatalogCategory> {
        for (const CatalogCategory& c : list) {
          if (c.id == id) {
            return c;
          }
        }
        return std::nullopt;
      });
  // An unknown category gets the largest order, which puts it last in an ascending sort.
  const std::int32_t order =
      category ? category->sort_order : std::numeric_limits<std::int32_t>::max();
  if (category) {
    const auto t = category->translations.find(std::string(language));
    if (t != category->translations.end() && !text::is_blank(t->second)) {
      return {std::string(text::trim(t->second)), order};
    }
  }
  if (auto known = lookup("category." + std::string(id))) {
    return {std::move(*known), order};
  }
  if (category && !text::is_blank(category->name)) {
    return {std::string(text::trim(category->name)), order};
  }
  return {words_from_id(id), order};
}

Label label(std::string_view id, i18n::Language language) {
  return label(id, i18n::code(language),
               [language](std::string_view key) { return i18n::lookup(language, key); });
}

}  // namespace swaylet_core::categories
