/*
 * Walks a menu's tree of layout nodes recursively, either to write it as one line of text or to
 * look up an item's id by its label. Both walks unpack a node the same way, go down through
 * for_each_child and release what they unpacked; the node passed in stays the caller's.
 */
#include "dbusmenu_layout.hpp"

namespace swaylet_test_tools::dbusmenu {

namespace {

// Calls `visit` with each child node of a layout node.
template <typename Visit>
void for_each_child(GVariant* children, Visit&& visit) {
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    // The answer is kept so that both references are dropped before an early return.
    const bool go_on = visit(child);
    g_variant_unref(child);
    g_variant_unref(boxed);
    if (!go_on)
      return;
  }
}

}  // namespace

std::string labels(GVariant* node) {
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  // The "@" formats give new references, released at the end; the "&s" strings below are borrowed
  // from properties and live only as long as it does.
  g_variant_get(node, "(i@a{sv}@av)", &id, &properties, &children);
  std::string out;
  const gchar* label = nullptr;
  if (g_variant_lookup(properties, "label", "&s", &label))
    out += label;
  const gchar* type = nullptr;
  if (g_variant_lookup(properties, "type", "&s", &type) && std::string_view(type) == "separator")
    out += "-";
  gboolean enabled = TRUE;
  if (g_variant_lookup(properties, "enabled", "b", &enabled) && !enabled)
    out += "(off)";
  gint32 toggle = -1;
  // An item without the property gets no mark.
  if (g_variant_lookup(properties, "toggle-state", "i", &toggle))
    out += toggle == 1 ? "(on)" : "(unchecked)";
  std::string inner;
  for_each_child(children, [&inner](GVariant* child) {
    // An unlabelled root over "Open" and a separator gives "[Open,-]".
    if (!inner.empty())
      inner += ",";
    inner += labels(child);
    return true;
  });
  if (!inner.empty())
    out += "[" + inner + "]";
  g_variant_unref(properties);
  g_variant_unref(children);
  return out;
}

std::optional<gint32> find_id(GVariant* node, std::string_view wanted) {
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(node, "(i@a{sv}@av)", &id, &properties, &children);
  std::optional<gint32> found;
  const gchar* label = nullptr;
  if (g_variant_lookup(properties, "label", "&s", &label) && wanted == label)
    found = id;
  // A node's own label is tried before its children's, so a submenu wins over an item of the same
  // name inside it.
  if (!found) {
    for_each_child(children, [&found, wanted](GVariant* child) {
      found = find_id(child, wanted);
      return !found;
    });
  }
  g_variant_unref(properties);
  g_variant_unref(children);
  return found;
}

}  // namespace swaylet_test_tools::dbusmenu
