#include "swaylet_render/svg.hpp"

#include <cairo.h>
#include <fmt/format.h>
#include <glib.h>
#include <librsvg/rsvg.h>
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "swaylet_core/numeric.hpp"

namespace swaylet_render::svg {
namespace {

using swaylet_core::saturating_cast;

// The SVG is outside input. librsvg would draw text with the system's fonts, decode raster pictures
// embedded in the document, follow XInclude, read the process locale for `systemLanguage` and
// expand external entities; so the document is parsed and filtered here first, then handed to
// librsvg as a self-contained document without a base file.

constexpr int kMaxNestedSvg = 4;
// Far above any charm picture; keeps the parser's input length within an int.
constexpr std::size_t kMaxDocumentBytes = std::size_t{32} << 20;

constexpr const char* kXlinkNs = "http://www.w3.org/1999/xlink";
// Past a few octaves turbulence adds nothing visible; more would only cost.
constexpr long kMaxOctaves = 8;
// A CSS filter function (blur(), drop-shadow(), ...) is a few primitives.
constexpr double kFilterFunctionWeight = 5.0;
// References within references, and elements within elements, deeper than
// this are refused: counting them would take the stack, and no picture needs
// them.
constexpr int kMaxCountingDepth = 1024;

// What the nested pictures of an image or feImage element cost, by element.
using NestedCosts = std::unordered_map<xmlNodePtr, DrawingCost>;

struct Filtered {
  std::string text;
  DrawingCost cost;
};

bool equals(const xmlChar* text, const char* literal) {
  return text != nullptr && std::strcmp(reinterpret_cast<const char*>(text), literal) == 0;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// `systemLanguage` holds true when one of its comma-separated tags is "en" or begins "en-".
bool language_matches(std::string_view list) {
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string tag = lower(trim(list.substr(0, comma)));
    if (tag == "en" || tag.starts_with("en-")) {
      return true;
    }
    if (comma == std::string_view::npos) {
      return false;
    }
    list.remove_prefix(comma + 1);
  }
}

// Entities: only those declared inside the document are kept. An external one is never declared,
// so a reference to it is an undeclared entity instead of a file read: libxml2 would otherwise load
// it while replacing entities, whatever getEntity handler is installed.
void declare_internal_entity(void* context, const xmlChar* name, int type, const xmlChar* public_id,
                             const xmlChar* system_id, xmlChar* content) {
  if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY) {
    xmlSAX2EntityDecl(context, name, type, public_id, system_id, content);
  }
}

struct ParserDeleter {
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};
struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
struct XmlFreeDeleter {
  void operator()(xmlChar* memory) const { xmlFree(memory); }
};

std::string parser_message(xmlParserCtxtPtr parser) {
  const xmlError* error = xmlCtxtGetLastError(parser);
  if (error == nullptr || error->message == nullptr) {
    return "not a well-formed document";
  }
  std::string message = error->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  return fmt::format("{} (line {})", message, error->line);
}

enum class Embedded { Svg, Other };
struct DataUrl {
  Embedded kind;
  std::string svg;  // the decoded document, with Embedded::Svg
};

// A data: URL's payload when it holds SVG; anything else (another type, or not a data URL at all,
// which would be a file or the network) counts as Other.
DataUrl read_data_url(std::string_view url) {
  url = trim(url);
  if (url.size() < 5 || lower(url.substr(0, 5)) != "data:") {
    return {Embedded::Other, {}};
  }
  const std::size_t comma = url.find(',');
  if (comma == std::string_view::npos) {
    return {Embedded::Other, {}};
  }
  const std::string header = lower(url.substr(5, comma - 5));
  const std::string_view payload = url.substr(comma + 1);
  const std::string_view media = trim(std::string_view(header).substr(0, header.find(';')));
  if (media != "image/svg+xml") {
    return {Embedded::Other, {}};
  }
  if (header.find(";base64") != std::string::npos) {
    const std::string encoded(payload);
    gsize length = 0;
    const std::unique_ptr<guchar, GFreeDeleter> decoded(g_base64_decode(encoded.c_str(), &length));
    return {Embedded::Svg, std::string(reinterpret_cast<const char*>(decoded.get()), length)};
  }
  std::string decoded;
  decoded.reserve(payload.size());
  for (std::size_t i = 0; i < payload.size(); ++i) {
    if (payload[i] == '%' && i + 2 < payload.size() &&
        std::isxdigit(static_cast<unsigned char>(payload[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(payload[i + 2]))) {
      decoded.push_back(
          static_cast<char>(std::stoi(std::string(payload.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      decoded.push_back(payload[i]);
    }
  }
  return {Embedded::Svg, std::move(decoded)};
}

std::expected<Filtered, SvgError> filter_document(std::string_view text, int depth);

// True when a value names something outside this document through url(...): librsvg would load
// a data: URL there as a whole other document, unfiltered.
bool references_outside(std::string_view value) {
  // CSS escapes ("\75rl(", "@\69mport") would hide a reference from the
  // search below; no picture needs a backslash in a value or a style sheet.
  if (value.find('\\') != std::string_view::npos) {
    return true;
  }
  const std::string lowered = lower(value);
  for (std::size_t at = lowered.find("url("); at != std::string::npos;
       at = lowered.find("url(", at + 4)) {
    std::size_t i = at + 4;
    while (i < lowered.size() && (lowered[i] == ' ' || lowered[i] == '\t' || lowered[i] == '"' ||
                                  lowered[i] == '\'' || lowered[i] == '\n' || lowered[i] == '\r')) {
      ++i;
    }
    if (i >= lowered.size() || lowered[i] != '#') {
      return true;
    }
  }
  return false;
}

std::string attribute_value(xmlAttrPtr attribute) {
  const std::unique_ptr<xmlChar, XmlFreeDeleter> value(
      xmlNodeListGetString(attribute->doc, attribute->children, 1));
  return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
}

bool is_href(xmlAttrPtr attribute) {
  return equals(attribute->name, "href") &&
         (attribute->ns == nullptr || equals(attribute->ns->href, kXlinkNs));
}

// Outside of image and feImage (whose references are settled by keep_picture), a reference may
// only point into this document: `use`, gradients, patterns, filters and the like would otherwise
// draw another document that this filter never saw.
void drop_outside_references(xmlNodePtr element, bool picture) {
  std::vector<xmlAttrPtr> doomed;
  for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    const std::string value = attribute_value(attribute);
    if (is_href(attribute)) {
      if (!picture && !trim(value).starts_with('#')) {
        doomed.push_back(attribute);
      }
    } else if (references_outside(value)) {
      doomed.push_back(attribute);
    }
  }
  for (xmlAttrPtr attribute : doomed) {
    xmlRemoveProp(attribute);
  }
}

// A style sheet that imports or points outside the document goes as a whole.
bool style_sheet_is_self_contained(xmlNodePtr style) {
  const std::unique_ptr<xmlChar, XmlFreeDeleter> text(xmlNodeGetContent(style));
  if (!text) {
    return true;
  }
  const std::string_view css(reinterpret_cast<const char*>(text.get()));
  return !references_outside(css) && lower(css).find("@import") == std::string::npos;
}

// Keeps an image or feImage element only when every reference it holds is a nested SVG picture
// (filtered and re-encoded) or, for feImage, a fragment of this document.
bool keep_picture(xmlNodePtr element, bool fragment_allowed, int depth, NestedCosts& nested_costs) {
  for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    const bool href = equals(attribute->name, "href") &&
                      (attribute->ns == nullptr || equals(attribute->ns->href, kXlinkNs));
    if (!href) {
      continue;
    }
    const std::unique_ptr<xmlChar, XmlFreeDeleter> value(
        xmlNodeListGetString(element->doc, attribute->children, 1));
    const std::string_view url =
        value ? std::string_view(reinterpret_cast<const char*>(value.get())) : std::string_view();
    if (fragment_allowed && trim(url).starts_with('#')) {
      continue;
    }
    DataUrl data = read_data_url(url);
    if (data.kind != Embedded::Svg || depth >= kMaxNestedSvg) {
      return false;
    }
    auto nested = filter_document(data.svg, depth + 1);
    if (!nested) {
      return false;
    }
    DrawingCost& cost = nested_costs[element];
    cost.elements += nested->cost.elements;
    cost.filter_weight += nested->cost.filter_weight;
    const std::unique_ptr<gchar, GFreeDeleter> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(nested->text.data()), nested->text.size()));
    const std::string replacement = std::string("data:image/svg+xml;base64,") + encoded.get();
    // Replaces the value of this same attribute node, so the walk over the list goes on safely.
    xmlSetNsProp(element, attribute->ns, attribute->name,
                 reinterpret_cast<const xmlChar*>(replacement.c_str()));
  }
  return true;
}

bool keep_element(xmlNodePtr element, int depth, NestedCosts& nested_costs) {
  if (element->ns != nullptr) {
    const auto* ns = reinterpret_cast<const char*>(element->ns->href);
    if (std::strncmp(ns, "http://www.w3.org/2001/XInclude", 31) == 0 ||
        std::strncmp(ns, "http://www.w3.org/2003/XInclude", 31) == 0) {
      return false;
    }
  }
  if (equals(element->name, "text")) {
    return false;
  }
  if (equals(element->name, "style") && !style_sheet_is_self_contained(element)) {
    return false;
  }
  const bool picture = equals(element->name, "image") || equals(element->name, "feImage");
  drop_outside_references(element, picture);
  if (xmlAttrPtr language = xmlHasNsProp(element, BAD_CAST "systemLanguage", nullptr)) {
    const std::unique_ptr<xmlChar, XmlFreeDeleter> value(
        xmlNodeListGetString(element->doc, language->children, 1));
    if (!value || !language_matches(reinterpret_cast<const char*>(value.get()))) {
      return false;
    }
    xmlRemoveProp(language);  // settled here, so librsvg's locale plays no part
  }
  if (equals(element->name, "image")) {
    return keep_picture(element, false, depth, nested_costs);
  }
  if (equals(element->name, "feImage")) {
    return keep_picture(element, true, depth, nested_costs);
  }
  return true;
}

// A whole number in an attribute; `fallback` when absent or not a number.
long whole_attribute(xmlNodePtr element, const char* name, long fallback) {
  const std::unique_ptr<xmlChar, XmlFreeDeleter> value(xmlGetProp(element, BAD_CAST name));
  if (!value) {
    return fallback;
  }
  const auto* text = reinterpret_cast<const char*>(value.get());
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  if (end == text || !std::isfinite(number)) {
    return fallback;
  }
  return static_cast<long>(std::clamp(number, -1e9, 1e9));
}

// Turbulence beyond kMaxOctaves octaves is drawn with kMaxOctaves.
void cap_octaves(xmlNodePtr element) {
  if (equals(element->name, "feTurbulence") &&
      whole_attribute(element, "numOctaves", 1) > kMaxOctaves) {
    xmlSetProp(element, BAD_CAST "numOctaves", BAD_CAST std::to_string(kMaxOctaves).c_str());
  }
}

void filter_children(xmlNodePtr parent, int depth, NestedCosts& nested_costs) {
  xmlNodePtr child = parent->children;
  while (child != nullptr) {
    xmlNodePtr next = child->next;
    bool keep = true;
    switch (child->type) {
      case XML_ELEMENT_NODE:
        keep = keep_element(child, depth, nested_costs);
        if (keep) {
          cap_octaves(child);
          filter_children(child, depth, nested_costs);
        }
        break;
      case XML_PI_NODE:  // xml-stylesheet would fetch a style sheet
      case XML_ENTITY_REF_NODE:
      case XML_XINCLUDE_START:
      case XML_XINCLUDE_END:
        keep = false;
        break;
      default:
        break;
    }
    if (!keep) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    }
    child = next;
  }
}

// One filter primitive's weight: the octaves of a turbulence, the cells of a
// convolution's or morphology's kernel, 1 for the rest.
double primitive_weight(xmlNodePtr primitive) {
  if (equals(primitive->name, "feTurbulence")) {
    return static_cast<double>(
        std::clamp(whole_attribute(primitive, "numOctaves", 1), 1L, kMaxOctaves));
  }
  if (equals(primitive->name, "feConvolveMatrix")) {
    // "order" is one number or two; either way a square of the first bounds it.
    const double order = static_cast<double>(std::max(whole_attribute(primitive, "order", 3), 1L));
    return order * order;
  }
  if (equals(primitive->name, "feMorphology")) {
    const double radius =
        static_cast<double>(std::max(whole_attribute(primitive, "radius", 0), 0L));
    return (2.0 * radius + 1.0) * (2.0 * radius + 1.0);
  }
  return 1.0;
}

bool is_element(xmlNodePtr node) {
  return node != nullptr && node->type == XML_ELEMENT_NODE;
}

// Elements whose content is drawn only where something refers to them.
bool is_definition(xmlNodePtr element) {
  for (const char* name : {"defs", "symbol", "clipPath", "mask", "pattern", "marker",
                           "linearGradient", "radialGradient", "filter"}) {
    if (equals(element->name, name)) {
      return true;
    }
  }
  return false;
}

// The ids that url(#id) names in a value, in order.
std::vector<std::string> url_targets(std::string_view value) {
  std::vector<std::string> targets;
  const std::string lowered = lower(value);
  for (std::size_t at = lowered.find("url("); at != std::string::npos;
       at = lowered.find("url(", at + 4)) {
    std::size_t i = at + 4;
    while (i < value.size() && (value[i] == ' ' || value[i] == '"' || value[i] == '\'')) {
      ++i;
    }
    if (i >= value.size() || value[i] != '#') {
      continue;
    }
    const std::size_t from = i + 1;
    std::size_t to = from;
    while (to < value.size() && value[to] != ')' && value[to] != '"' && value[to] != '\'' &&
           value[to] != ' ') {
      ++to;
    }
    targets.emplace_back(value.substr(from, to - from));
  }
  return targets;
}

// CSS functions of a filter value other than url(), such as blur().
std::size_t filter_functions(std::string_view value) {
  std::size_t count = 0;
  for (std::size_t at = value.find('('); at != std::string_view::npos;
       at = value.find('(', at + 1)) {
    const std::string before = lower(value.substr(0, at));
    if (!before.ends_with("url")) {
      ++count;
    }
  }
  return count;
}

// Counts what drawing a filtered document costs (see DrawingCost): an
// element's cost is its own, its children's and what its references draw,
// each worked out once.
class CostCounter {
 public:
  CostCounter(xmlDocPtr doc, const NestedCosts& nested) : nested_(nested) {
    index(xmlDocGetRootElement(doc));
    for (const auto& [name, elements] : ids_) {
      for (xmlNodePtr element : elements) {
        if (equals(element->name, "filter")) {
          heaviest_filter_ = std::max(heaviest_filter_, primitives(element));
        }
      }
    }
  }

  DrawingCost total(xmlDocPtr doc) { return cost_of(xmlDocGetRootElement(doc), 0); }

 private:
  void index(xmlNodePtr element) {
    for (; element != nullptr; element = element->next) {
      if (!is_element(element)) {
        continue;
      }
      if (const std::unique_ptr<xmlChar, XmlFreeDeleter> id(xmlGetProp(element, BAD_CAST "id"));
          id) {
        ids_[reinterpret_cast<const char*>(id.get())].push_back(element);
      }
      if (equals(element->name, "style")) {
        const std::unique_ptr<xmlChar, XmlFreeDeleter> css(xmlNodeGetContent(element));
        // A style sheet may give any element a filter.
        if (css &&
            lower(reinterpret_cast<const char*>(css.get())).find("filter") != std::string::npos) {
          styled_filters_ = true;
        }
      }
      index(element->children);
    }
  }

  double primitives(xmlNodePtr filter) const {
    double weight = 0.0;
    for (xmlNodePtr child = filter->children; child != nullptr; child = child->next) {
      const auto* name = reinterpret_cast<const char*>(child->name);
      if (is_element(child) && name != nullptr && std::strncmp(name, "fe", 2) == 0) {
        weight += primitive_weight(child);
      }
    }
    return weight;
  }

  // What drawing the element with `id` costs; the dearest when several
  // elements share the id.
  DrawingCost cost_of_id(std::string_view id, int depth) {
    DrawingCost dearest;
    if (const auto found = ids_.find(std::string(id)); found != ids_.end()) {
      for (xmlNodePtr element : found->second) {
        const DrawingCost cost = cost_of(element, depth);
        dearest.elements = std::max(dearest.elements, cost.elements);
        dearest.filter_weight = std::max(dearest.filter_weight, cost.filter_weight);
      }
    }
    return dearest;
  }

  double filter_weight_of(std::string_view value) {
    double weight = kFilterFunctionWeight * static_cast<double>(filter_functions(value));
    for (const std::string& id : url_targets(value)) {
      double heaviest = 0.0;
      if (const auto found = ids_.find(id); found != ids_.end()) {
        for (xmlNodePtr element : found->second) {
          if (equals(element->name, "filter")) {
            heaviest = std::max(heaviest, primitives(element));
          }
        }
      }
      weight += heaviest;
    }
    return weight;
  }

  DrawingCost cost_of(xmlNodePtr element, int depth) {
    if (depth > kMaxCountingDepth) {
      return {std::numeric_limits<double>::infinity(), 0.0};
    }
    if (const auto known = known_.find(element); known != known_.end()) {
      return known->second;
    }
    // A reference back to an element being counted is a cycle, which is not drawn.
    if (!counting_.insert(element).second) {
      return {};
    }
    DrawingCost cost{1.0, 0.0};
    const auto add = [&cost](const DrawingCost& more) {
      cost.elements += more.elements;
      cost.filter_weight += more.filter_weight;
    };
    if (const auto nested = nested_.find(element); nested != nested_.end()) {
      add(nested->second);
    }
    bool filtered = false;
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
      const std::string value = attribute_value(attribute);
      if (is_href(attribute)) {
        const std::string_view target = trim(value);
        if (target.starts_with('#')) {
          add(cost_of_id(target.substr(1), depth + 1));
        }
      } else if (equals(attribute->name, "filter")) {
        filtered = true;
        cost.filter_weight += filter_weight_of(value);
      } else if (equals(attribute->name, "style")) {
        for (std::string_view rest = value; !rest.empty();) {
          const std::size_t end = std::min(rest.find(';'), rest.size());
          const std::string_view declaration = rest.substr(0, end);
          rest.remove_prefix(std::min(end + 1, rest.size()));
          const std::size_t colon = declaration.find(':');
          if (colon != std::string_view::npos &&
              lower(trim(declaration.substr(0, colon))) == "filter") {
            filtered = true;
            cost.filter_weight += filter_weight_of(declaration.substr(colon + 1));
          } else {
            for (const std::string& id : url_targets(declaration)) {
              add(cost_of_id(id, depth + 1));
            }
          }
        }
      } else {
        for (const std::string& id : url_targets(value)) {
          add(cost_of_id(id, depth + 1));
        }
      }
    }
    if (!filtered && styled_filters_) {
      cost.filter_weight += heaviest_filter_;
    }
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
      if (!is_element(child)) {
        continue;
      }
      // A definition is drawn where it is referenced, not where it stands.
      if (is_definition(child)) {
        cost.elements += 1.0;
      } else {
        add(cost_of(child, depth + 1));
      }
    }
    counting_.erase(element);
    known_.emplace(element, cost);
    return cost;
  }

  const NestedCosts& nested_;
  std::unordered_map<std::string, std::vector<xmlNodePtr>> ids_;
  std::unordered_map<xmlNodePtr, DrawingCost> known_;
  std::unordered_set<xmlNodePtr> counting_;
  bool styled_filters_ = false;
  double heaviest_filter_ = 0.0;
};

std::expected<Filtered, SvgError> filter_document(std::string_view text, int depth) {
  if (text.size() > kMaxDocumentBytes) {
    return std::unexpected(SvgError::invalid("document too large"));
  }
  const std::unique_ptr<xmlParserCtxt, ParserDeleter> parser(xmlNewParserCtxt());
  if (!parser || parser->sax == nullptr) {
    return std::unexpected(SvgError::invalid("cannot create XML parser"));
  }
  parser->sax->entityDecl = declare_internal_entity;
  const std::unique_ptr<xmlDoc, DocDeleter> doc(xmlCtxtReadMemory(
      parser.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr,
      XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc || parser->wellFormed == 0) {
    return std::unexpected(SvgError::invalid(parser_message(parser.get())));
  }
  if (xmlDocGetRootElement(doc.get()) == nullptr) {
    return std::unexpected(SvgError::invalid("no root element"));
  }
  // Entities are already expanded: the declarations go, so librsvg has nothing left to expand.
  if (xmlDtdPtr dtd = xmlGetIntSubset(doc.get())) {
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
    xmlFreeDtd(dtd);
  }
  NestedCosts nested_costs;
  filter_children(reinterpret_cast<xmlNodePtr>(doc.get()), depth, nested_costs);
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) {
    return std::unexpected(SvgError::invalid("no root element"));
  }
  const DrawingCost cost = CostCounter(doc.get(), nested_costs).total(doc.get());
  xmlChar* memory = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc.get(), &memory, &size, "UTF-8");
  const std::unique_ptr<xmlChar, XmlFreeDeleter> owned(memory);
  if (memory == nullptr || size < 0) {
    return std::unexpected(SvgError::invalid("cannot write the filtered document"));
  }
  return Filtered{
      std::string(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size)), cost};
}

struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

// The document's size in pixels at 96 dpi; a size given only as a viewBox takes the viewBox's, and
// a document that states neither is 100 x 100.
std::pair<double, double> document_size(RsvgHandle* handle) {
  double width = 0.0;
  double height = 0.0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) != FALSE) {
    return {width, height};
  }
  gboolean has_width = FALSE;
  gboolean has_height = FALSE;
  gboolean has_viewbox = FALSE;
  RsvgLength width_length{};
  RsvgLength height_length{};
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width_length, &has_height,
                                       &height_length, &has_viewbox, &viewbox);
  if (has_viewbox != FALSE) {
    return {viewbox.width, viewbox.height};
  }
  return {100.0, 100.0};
}

}  // namespace

std::expected<DrawingCost, SvgError> drawing_cost(std::string_view text) {
  auto filtered = filter_document(text, 0);
  if (!filtered) {
    return std::unexpected(filtered.error());
  }
  return filtered->cost;
}

std::string SvgError::text() const {
  if (kind == Kind::Invalid) {
    return fmt::format("invalid SVG: {}", message);
  }
  return "invalid SVG or target size";
}

std::expected<Bitmap, SvgError> rasterize_svg(std::string_view text, std::uint32_t longest_side) {
  if (longest_side < 1 || longest_side > kMaxSvgSide) {
    return std::unexpected(SvgError::bad_size());
  }
  auto filtered = filter_document(text, 0);
  if (!filtered) {
    return std::unexpected(filtered.error());
  }
  const DrawingCost cost = filtered->cost;
  if (!(cost.elements <= kMaxDrawnElements)) {
    return std::unexpected(SvgError::invalid("too many elements to draw"));
  }
  GError* raw_error = nullptr;
  const std::unique_ptr<RsvgHandle, ObjectDeleter> handle(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(filtered->text.data()), filtered->text.size(), &raw_error));
  const std::unique_ptr<GError, ErrorDeleter> load_error(raw_error);
  if (!handle) {
    return std::unexpected(
        SvgError::invalid(load_error ? load_error->message : "cannot read the document"));
  }
  rsvg_handle_set_dpi(handle.get(), 96.0);

  const auto [document_width, document_height] = document_size(handle.get());
  const auto width = static_cast<float>(document_width);
  const auto height = static_cast<float>(document_height);
  if (!(width > 0.0F) || !(height > 0.0F)) {
    return std::unexpected(SvgError::bad_size());
  }
  const float scale = static_cast<float>(longest_side) / std::max(width, height);
  const std::uint32_t pixel_width =
      std::max(saturating_cast<std::uint32_t>(std::round(width * scale)), 1U);
  const std::uint32_t pixel_height =
      std::max(saturating_cast<std::uint32_t>(std::round(height * scale)), 1U);
  if (pixel_width > 536'870'911U || pixel_height > 536'870'911U) {
    return std::unexpected(SvgError::bad_size());
  }
  const double pixels = std::max(
      static_cast<double>(pixel_width) * static_cast<double>(pixel_height), kMinFilterPixels);
  if (!(cost.filter_weight * pixels <= kMaxFilterWork)) {
    return std::unexpected(SvgError::invalid("filters too costly to draw"));
  }

  const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(pixel_width), static_cast<int>(pixel_height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(SvgError::bad_size());
  }
  {
    const std::unique_ptr<cairo_t, CairoDeleter> cairo(cairo_create(surface.get()));
    cairo_scale(cairo.get(), scale, scale);
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    raw_error = nullptr;
    const gboolean drawn =
        rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, &raw_error);
    const std::unique_ptr<GError, ErrorDeleter> render_error(raw_error);
    if (drawn == FALSE) {
      return std::unexpected(
          SvgError::invalid(render_error ? render_error->message : "cannot draw the document"));
    }
  }
  cairo_surface_flush(surface.get());
  // Cairo's ARGB32 is already this library's pixel format: native-endian 32-bit words,
  // premultiplied, alpha in the top byte.
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
  Bitmap bitmap{std::vector<std::uint32_t>(static_cast<std::size_t>(pixel_width) * pixel_height),
                pixel_width, pixel_height};
  for (std::uint32_t y = 0; y < pixel_height; ++y) {
    std::memcpy(bitmap.pixels.data() + static_cast<std::size_t>(y) * pixel_width, data + y * stride,
                std::size_t{pixel_width} * 4);
  }
  return bitmap;
}

}  // namespace swaylet_render::svg
