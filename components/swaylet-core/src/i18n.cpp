/*
 * Turns a key and a language into display text, using JSON catalogues embedded in the program. The
 * free functions all go through one shared Catalogues, built on first use; plural picks a key and
 * calls format, which calls text, which calls lookup. A missing translation falls back to English
 * and then to the key itself, so a caller of text gets a string in any case.
 */
#include "swaylet_core/i18n.hpp"

#include "swaylet_core/json.hpp"

namespace swaylet_core::i18n {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// Indexed by the numeric value of Language, so the order here must follow that enum.
constexpr std::array<std::string_view, 4> kCodes = {"en", "ta", "hi", "ms"};

Table read_table(std::string_view text) {
  const auto value = json::parse(text);
  if (!value || !value->is_object()) {
    return {};
  }
  Table table;
  for (const json::Member& member : value->as_object()) {
    // One value that is not a string discards the whole table, and the language then falls back to
    // English throughout.
    if (!member.value.is_string()) {
      return {};
    }
    table.insert_or_assign(member.key, member.value.as_string());
  }
  return table;
}

// The search resumes after the inserted value, so a value that contains the pattern is not
// expanded again and the loop ends.
void replace_all(std::string& text, std::string_view pattern, std::string_view value) {
  for (std::size_t at = text.find(pattern); at != std::string::npos;
       at = text.find(pattern, at + value.size())) {
    text.replace(at, pattern.size(), value);
  }
}

}  // namespace

std::string_view code(Language language) {
  return kCodes[static_cast<std::size_t>(language)];
}

// Compares only the part before the first '_' or '-', in lower case: "TA_in" becomes "ta".
// Indonesian, "id", is given the ms catalogue, and an unmatched language gets English.
Language from_locale(std::string_view locale) {
  std::string part(locale.substr(0, locale.find_first_of("_-")));
  for (char& c : part) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  if (part == "id") {
    return Language::ms;
  }
  for (const Language language : kLanguages) {
    if (part == code(language)) {
      return language;
    }
  }
  return Language::en;
}

Catalogues::Catalogues(std::span<const std::string_view, 4> texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    tables_[i] = read_table(texts[i]);
  }
}

// An empty translation counts as missing and falls through to English; an English entry is
// returned even when empty.
std::optional<std::string> Catalogues::lookup(Language language, std::string_view key) const {
  const Table& own = table(language);
  if (const auto found = own.find(key); found != own.end() && !found->second.empty()) {
    return found->second;
  }
  const Table& english = table(Language::en);
  if (const auto found = english.find(key); found != english.end()) {
    return found->second;
  }
  return std::nullopt;
}

std::string Catalogues::text(Language language, std::string_view key) const {
  return lookup(language, key).value_or(std::string(key));
}

std::string Catalogues::format(Language language, std::string_view key, Arguments arguments) const {
  std::string out = text(language, key);
  for (const auto& [name, value] : arguments) {
    replace_all(out, "{" + std::string(name) + "}", value);
  }
  return out;
}

// Only a count of 1 takes the "_one" key; 0 takes "_other", as does 2.
std::string Catalogues::plural(Language language, std::string_view base_key,
                               std::uint64_t count) const {
  const std::string key = std::string(base_key) + (count == 1 ? "_one" : "_other");
  const std::string digits = std::to_string(count);
  const std::pair<std::string_view, std::string_view> arguments[] = {{"count", digits}};
  return format(language, key, arguments);
}

const Catalogues& catalogues() {
  // Built once; a thread arriving meanwhile waits for the first to finish.
  static const Catalogues built = [] {
    // A catalogue that is not found leaves its view empty, which fails to parse and gives an empty
    // table rather than an error.
    std::array<std::string_view, 4> texts{};
    for (const Language language : kLanguages) {
      const std::string path = std::string(code(language)) + ".json";
      if (const EmbeddedFile* file = find_embedded(catalogue_files(), path)) {
        texts[static_cast<std::size_t>(language)] = file->text();
      }
    }
    return Catalogues(texts);
  }();
  return built;
}

std::optional<std::string> lookup(Language language, std::string_view key) {
  return catalogues().lookup(language, key);
}

std::string text(Language language, std::string_view key) {
  return catalogues().text(language, key);
}

std::string format(Language language, std::string_view key, Arguments arguments) {
  return catalogues().format(language, key, arguments);
}

std::string plural(Language language, std::string_view base_key, std::uint64_t count) {
  return catalogues().plural(language, base_key, count);
}

}  // namespace swaylet_core::i18n
