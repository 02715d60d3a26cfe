#pragma once

// A floating window that covers and catches only what its page draws inside
// the content boxes the page reports (content_shape.hpp). Its web view
// stands on the ground key; every paint of the window goes through an image
// of its own, in which the key turns clear, and the window's X bounding and
// input shapes are the boxes cut to the pixels drawn there.
//
// Why not a clear web view: WebKitGTK from 2.46 lays each partial repaint
// of a view without acceleration over the frame before (its Skia drawing of
// the repaint ignores the copy it is asked for), so whatever moves, fades or
// shrinks on a clear ground stays there as a trail. On an opaque ground
// every repaint covers what it replaces.

#include <optional>
#include <vector>

#include "swaylet_shell/content_shape.hpp"

struct _GtkWidget;
struct _cairo;
struct _cairo_surface;

namespace swaylet_shell {

class ShapedWindow {
 public:
  // Takes over the painting of `window`, whose one child is `view`; both
  // outlive this object.
  ShapedWindow(_GtkWidget* window, _GtkWidget* view);
  ~ShapedWindow();
  ShapedWindow(const ShapedWindow&) = delete;
  ShapedWindow& operator=(const ShapedWindow&) = delete;

  // The page's boxes; until the first report the whole window counts.
  void set_boxes(std::vector<content_shape::ContentBox> boxes);
  // True: every click passes through, whatever is drawn.
  void set_click_through(bool through);

 private:
  static int on_draw(_GtkWidget* widget, _cairo* cr, void* data);
  void paint(_cairo* cr);
  void apply_shape();

  _GtkWidget* window_;
  _GtkWidget* view_;
  _cairo_surface* image_ = nullptr;
  int scale_ = 1;
  // What the page drew, per row of window units.
  content_shape::Rows drawn_;
  std::optional<std::vector<content_shape::ContentBox>> boxes_;
  bool click_through_ = false;
  // The shape last given to the window; none before the first.
  std::optional<std::vector<content_shape::Rect>> shape_;
  bool input_through_ = false;
};

}  // namespace swaylet_shell
