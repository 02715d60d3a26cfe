#pragma once

// Texts by key from the four embedded language catalogues (the same files
// the web interface carries): a missing or empty text falls back to English,
// a key no catalogue has shows as itself.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "swaylet_core/embedded.hpp"

namespace swaylet_core::i18n {

enum class Language { en, ta, hi, ms };

inline constexpr std::array<Language, 4> kLanguages = {Language::en, Language::ta, Language::hi,
                                                       Language::ms};

// "en", "ta", "hi", "ms".
std::string_view code(Language language);
// The part before the first "_" or "-", ASCII case folded; "id" counts as
// Malay; anything but the four codes is English.
Language from_locale(std::string_view locale);

// (placeholder name, value) pairs, replaced in the order given.
using Arguments = std::span<const std::pair<std::string_view, std::string_view>>;

// The four catalogues' tables, read once and never changed afterwards.
class Catalogues {
 public:
  // The catalogue texts in the order en, ta, hi, ms. One that is not a JSON
  // object of texts gives an empty table; a repeated key keeps its later text.
  explicit Catalogues(std::span<const std::string_view, 4> texts);

  // The language's text when present and not empty, else the English text
  // (even an empty one), else none.
  std::optional<std::string> lookup(Language language, std::string_view key) const;
  // lookup(), or the key itself.
  std::string text(Language language, std::string_view key) const;
  // text() with every "{name}" replaced by its value, argument by argument, so
  // a value holding a later argument's placeholder is replaced again; a
  // placeholder without an argument stays as it is.
  std::string format(Language language, std::string_view key, Arguments arguments) const;
  // The key + "_one" for a count of 1, else + "_other", with {count} filled in.
  std::string plural(Language language, std::string_view base_key, std::uint64_t count) const;

  // The keys of one language's table, in byte order.
  const std::map<std::string, std::string, std::less<>>& table(Language language) const {
    return tables_[static_cast<std::size_t>(language)];
  }

 private:
  std::array<std::map<std::string, std::string, std::less<>>, 4> tables_;
};

// The catalogue files built into the program ("en.json" … "ms.json").
std::span<const EmbeddedFile> catalogue_files();

// The process-wide catalogues, built from the embedded files on first use.
const Catalogues& catalogues();

std::optional<std::string> lookup(Language language, std::string_view key);
std::string text(Language language, std::string_view key);
std::string format(Language language, std::string_view key, Arguments arguments);
std::string plural(Language language, std::string_view base_key, std::uint64_t count);

}  // namespace swaylet_core::i18n
