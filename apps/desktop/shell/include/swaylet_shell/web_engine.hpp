#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// GTK's widget type, without GTK's headers.
struct _GtkWidget;

namespace swaylet_shell {

// The web engine lives in a module of its own, loaded when the first web view
// is made: linked into the program, the engine's libraries (and their
// start-up work) would cost every resting process tens of megabytes for the
// windows it may never open. The module and the program are built together,
// so this interface is plain C++; the entry's name carries its version.

// What a page of our private scheme is answered.
struct SchemeResponse {
  int status = 200;
  std::string content_type = "text/plain";
  // Owned bytes, else bytes that live as long as the program (embedded files).
  std::string owned_body;
  std::span<const unsigned char> static_body;
  std::string content_security_policy;
};

// Settles a page's call with a JSON text, on the main thread, at most once.
// Dropped unsettled, it lets the call go.
using SettleReply = std::function<void(const std::string& answer_json)>;

// What a view asks of the window that holds it. Main thread.
class WebViewEvents {
 public:
  virtual ~WebViewEvents() = default;
  // A message the page posted to the bridge's handler, as JSON text.
  virtual void on_message(std::string message_json, SettleReply settle) = 0;
  // Whether the view may go to this address.
  virtual bool allows_navigation(std::string_view uri) = 0;
};

struct WebViewOptions {
  std::string handler_name;                // the script message handler of the bridge
  std::vector<std::string> start_scripts;  // run in every page before its own
  bool transparent = false;
  // An opaque ground of this colour (red, green, blue) under the page, in
  // place of a clear one.
  std::optional<std::array<std::uint8_t, 3>> ground;
  WebViewEvents* events = nullptr;  // outlives the view
};

// One web view; its widget goes into a window of the shell. Main thread.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual _GtkWidget* widget() = 0;
  virtual void load_uri(const std::string& uri) = 0;
  virtual void load_html(const std::string& html, const std::string& base_uri) = 0;
  virtual void evaluate(const std::string& script) = 0;
  // Replaces the scripts that run before a page's own, from its next load.
  virtual void set_start_scripts(const std::vector<std::string>& scripts) = 0;
  virtual std::string uri() const = 0;
  virtual std::string title() const = 0;
};

struct WebEngineSetup {
  // Local storage and the other web data, and the engine's cache.
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  // Our private scheme, served by `serve` on the main thread.
  std::string scheme;
  std::function<SchemeResponse(std::string_view uri)> serve;
};

// The engine's context and its processes, for as long as it lives.
class WebEngine {
 public:
  virtual ~WebEngine() = default;
  virtual std::unique_ptr<WebView> create_view(const WebViewOptions& options) = 0;
  // Whether a partial repaint of a clear view is laid over the frame before
  // instead of replacing it, so that on a clear ground whatever moves, fades
  // or shrinks leaves a trail.
  virtual bool blends_clear_repaints() const = 0;
};

// The module's entry, by this name.
inline constexpr const char* kWebEngineEntry = "swaylet_create_web_engine_v1";
using WebEngineEntry = WebEngine* (*)(const WebEngineSetup& setup);

// The module's file name, looked for beside the running program and then
// where the build put it.
inline constexpr std::string_view kWebEngineModuleName = "libswaylet_web_engine.so";

// Loads the module (once per process; it stays loaded) and makes an engine.
std::expected<std::unique_ptr<WebEngine>, std::string> load_web_engine(const WebEngineSetup& setup);

}  // namespace swaylet_shell
