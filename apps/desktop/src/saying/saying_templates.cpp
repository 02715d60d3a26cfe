/*
 * Turns the catalogue's template charms into JSON for a page. list_templates walks the registry
 * and asks template_entry for each id, which loads the charm and has template_json write out its
 * design. make_saying_charm stands apart: it checks the picture and then answers with an error
 * text.
 */
#include "saying/saying_templates.hpp"

#include "catalogue/gallery.hpp"
#include "photo/sharing.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/i18n.hpp"

namespace swaylet_desktop::saying_templates {

namespace json = swaylet_core::json;
namespace builtin = swaylet_core::builtin;

namespace {

// Each key is written for every template; fields that may be unset go through Value::optional
// instead of being left out, so the page can rely on one fixed set of keys.
json::Value template_json(const swaylet_core::manifest::SayingTemplate& t) {
  json::Array box;
  for (float side : t.box)
    box.emplace_back(side);
  auto member = [](std::string_view key, json::Value value) {
    return json::Member{std::string(key), {}, std::move(value)};
  };
  return json::Object{
      member("kind", json::Value(t.kind)),
      member("box", json::Value(std::move(box))),
      member("color", json::Value(t.color)),
      member("color2", json::Value::optional(t.color2)),
      member("font", json::Value(t.font)),
      member("bold", json::Value(t.bold)),
      member("align", json::Value(t.align)),
      member("outline", json::Value::optional(t.outline)),
      member("outlineWidth", json::Value(t.outline_width)),
      member("shadow", json::Value::optional(t.shadow)),
      member("glow", json::Value::optional(t.glow)),
      member("shape", json::Value(t.shape)),
      member("spacing", json::Value(t.spacing)),
      member("uppercase", json::Value(t.uppercase)),
      member("loopColor", json::Value::optional(t.loop_color)),
      member("maxChars", json::Value(t.max_chars)),
      member("maxLines", json::Value(t.max_lines)),
      member("sample", json::Value(t.sample)),
  };
}

}  // namespace

std::optional<json::Value> template_entry(std::string_view id) {
  auto charm = builtin::load_charm(id);
  // Tested in this order because the manifest can be read only once the charm has loaded.
  if (!charm || !charm->manifest.saying_template)
    return std::nullopt;
  const auto& manifest = charm->manifest;
  return json::Value(json::Object{
      json::Member{"id", {}, json::Value(manifest.id)},
      json::Member{
          "name", {}, json::Value(manifest.localized(swaylet_core::i18n::Language::en).name)},
      json::Member{"image", {}, json::Value(gallery::artwork_uri(*charm))},
      json::Member{"template", {}, template_json(*manifest.saying_template)},
  });
}

json::Value list_templates() {
  json::Array entries;
  for (const builtin::CharmEntry& charm : builtin::saying_templates()) {
    // A charm that yields no entry is skipped, so the list can be shorter than the registry but
    // keeps its order.
    if (auto entry = template_entry(charm.id))
      entries.push_back(std::move(*entry));
  }
  return entries;
}

std::expected<json::Value, std::string> make_saying_charm(std::string_view png) {
  // The decoded picture is only tested and then dropped; both paths return an error, with
  // different texts.
  if (!sharing::decode_picture(png))
    return std::unexpected(std::string("The picture couldn't be made."));
  return std::unexpected(std::string("My sayings isn't available yet."));
}

}  // namespace swaylet_desktop::saying_templates
