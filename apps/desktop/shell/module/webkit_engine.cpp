// The web engine module: WebKitGTK behind the shell's web engine interface.
// Loaded by the shell when it makes its first web view (see web_engine.hpp).
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "swaylet_shell/web_engine.hpp"

namespace swaylet_shell {
namespace {

void add_start_scripts(WebKitUserContentManager* content, const std::vector<std::string>& scripts) {
  for (const std::string& text : scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

// A page's pending call: its reply and the script context to build the answer
// in, let go however the call ends.
struct PendingReply {
  JSCContext* js;
  WebKitScriptMessageReply* reply;
  PendingReply(JSCContext* context, WebKitScriptMessageReply* message_reply)
      : js(JSC_CONTEXT(g_object_ref(context))),
        reply(webkit_script_message_reply_ref(message_reply)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* events = static_cast<WebViewEvents*>(data);
  gchar* text = jsc_value_to_json(message, 0);
  std::string message_json = text ? text : "null";
  g_free(text);
  auto pending = std::make_shared<PendingReply>(jsc_value_get_context(message), reply);
  events->on_message(std::move(message_json), [pending](const std::string& answer) {
    JSCValue* value = jsc_value_new_from_json(pending->js, answer.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  });
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (static_cast<WebViewEvents*>(data)->allows_navigation(uri ? uri : ""))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// The views alive, so that a new one can share their web process.
using LiveViews = std::vector<WebKitWebView*>;

class WebKitView final : public WebView {
 public:
  WebKitView(WebKitWebContext* context, LiveViews& live, const WebViewOptions& options)
      : live_(live) {
    content_ = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_, options.handler_name.c_str(), nullptr);
    std::string signal = "script-message-with-reply-received::" + options.handler_name;
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_script_message), options.events);
    add_start_scripts(content_, options.start_scripts);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Accelerated compositing on the software GL most desktops fall back to
    // costs the web process over a hundred megabytes and buys nothing for
    // these pages.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Each view would otherwise start a web process of its own, well over a
    // hundred megabytes each; our pages are all of one origin and may share
    // one. The view keeps its own content manager, so each page still talks
    // to its own window.
    if (live_.empty()) {
      view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "user-content-manager", content_, "settings", settings,
                                           nullptr));
    } else {
      view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", live_.front(),
                                           "user-content-manager", content_, "settings", settings,
                                           nullptr));
    }
    g_object_unref(settings);
    live_.push_back(view_);
    // Held until this object goes, though the window destroys the widget.
    g_object_ref_sink(view_);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), options.events);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);
    if (options.ground) {
      const auto [red, green, blue] = *options.ground;
      GdkRGBA ground = {red / 255.0, green / 255.0, blue / 255.0, 1.0};
      webkit_web_view_set_background_color(view_, &ground);
    } else if (options.transparent) {
      GdkRGBA clear = {0, 0, 0, 0};
      webkit_web_view_set_background_color(view_, &clear);
    }
  }

  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  ~WebKitView() override {
    std::erase(live_, view_);
    // The events' owner goes with this view: nothing may reach it after.
    g_signal_handlers_disconnect_matched(content_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(on_script_message), nullptr);
    g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(on_decide_policy), nullptr);
    g_object_unref(view_);
    g_object_unref(content_);
  }

  GtkWidget* widget() override { return GTK_WIDGET(view_); }

  void load_uri(const std::string& uri) override { webkit_web_view_load_uri(view_, uri.c_str()); }

  void load_html(const std::string& html, const std::string& base_uri) override {
    webkit_web_view_load_html(view_, html.c_str(), base_uri.c_str());
  }

  void evaluate(const std::string& script) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  void set_start_scripts(const std::vector<std::string>& scripts) override {
    webkit_user_content_manager_remove_all_scripts(content_);
    add_start_scripts(content_, scripts);
  }

  std::string uri() const override {
    const gchar* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }

  std::string title() const override {
    const gchar* title = webkit_web_view_get_title(view_);
    return title ? title : "";
  }

 private:
  LiveViews& live_;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

void serve_scheme(WebKitURISchemeRequest* request, gpointer data);

class WebKitEngine final : public WebEngine {
 public:
  explicit WebKitEngine(const WebEngineSetup& setup) : serve_(setup.serve) {
    std::string web_data = (setup.data_dir / "webview").string();
    std::string web_cache = (setup.cache_dir / "webview").string();
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", web_data.c_str(),
                                        "base-cache-directory", web_cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context_, setup.scheme.c_str(), serve_scheme, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, setup.scheme.c_str());
  }

  WebKitEngine(const WebKitEngine&) = delete;
  WebKitEngine& operator=(const WebKitEngine&) = delete;

  // With no view left, letting go of the context ends the engine's processes.
  ~WebKitEngine() override { g_object_unref(context_); }

  std::unique_ptr<WebView> create_view(const WebViewOptions& options) override {
    return std::make_unique<WebKitView>(context_, live_views_, options);
  }

  // From 2.46, when it began drawing with Skia, until 2.54 the engine lays
  // each partial repaint of a view without acceleration over the frame
  // before. Accelerated compositing would avoid it only with GL in the
  // program, which the charm at rest must not carry.
  bool blends_clear_repaints() const override {
    const unsigned version = webkit_get_major_version() * 100 + webkit_get_minor_version();
    return version >= 246 && version < 254;
  }

  void serve(WebKitURISchemeRequest* request) {
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    SchemeResponse answer = serve_(uri ? uri : "");
    GInputStream* stream = nullptr;
    gint64 length = 0;
    if (!answer.owned_body.empty()) {
      length = static_cast<gint64>(answer.owned_body.size());
      GBytes* bytes = g_bytes_new(answer.owned_body.data(), answer.owned_body.size());
      stream = g_memory_input_stream_new_from_bytes(bytes);
      g_bytes_unref(bytes);
    } else if (!answer.static_body.empty()) {
      length = static_cast<gint64>(answer.static_body.size());
      stream = g_memory_input_stream_new_from_data(answer.static_body.data(), length, nullptr);
    } else {
      stream = g_memory_input_stream_new();
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, answer.status,
                                          answer.status == 200 ? "OK" : "Not Found");
    // The header list replaces the response's headers, the type included.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                answer.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

 private:
  std::function<SchemeResponse(std::string_view uri)> serve_;
  WebKitWebContext* context_ = nullptr;
  LiveViews live_views_;
};

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<WebKitEngine*>(data)->serve(request);
}

}  // namespace
}  // namespace swaylet_shell

extern "C" __attribute__((visibility("default"))) swaylet_shell::WebEngine*
swaylet_create_web_engine_v1(const swaylet_shell::WebEngineSetup& setup) {
  return new swaylet_shell::WebKitEngine(setup);
}
