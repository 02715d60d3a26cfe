#include "swaylet_shell/shaped_window.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <span>

namespace swaylet_shell {

namespace shape = content_shape;

namespace {

// Asked once: every X server we meet has it, and a missing one stays missing.
bool has_shape_extension(Display* display) {
  static const bool present = [display] {
    int event_base = 0;
    int error_base = 0;
    return XShapeQueryExtension(display, &event_base, &error_base) != False;
  }();
  return present;
}

// Sets one of the window's shapes to the rectangles (window pixels). The
// shapes are set on the X window itself, not through GDK: GDK would clip
// its own painting to them, so content growing past the shape would never
// be painted and the shape would never learn of it.
void set_x_shape(GdkWindow* gdk, int kind, const std::vector<shape::Rect>& rects) {
  std::vector<XRectangle> x_rects;
  x_rects.reserve(rects.size());
  for (const shape::Rect& r : rects) {
    x_rects.push_back({static_cast<short>(r.x), static_cast<short>(r.y),
                       static_cast<unsigned short>(r.width),
                       static_cast<unsigned short>(r.height)});
  }
  // The rectangles come in bands of rows, left to right within each.
  XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), kind, 0, 0, x_rects.data(),
                          static_cast<int>(x_rects.size()), ShapeSet, YXBanded);
}

}  // namespace

ShapedWindow::ShapedWindow(GtkWidget* window, GtkWidget* view) : window_(window), view_(view) {
  g_signal_connect(window_, "draw", G_CALLBACK(&ShapedWindow::on_draw), this);
  // Until the page has drawn, the window covers nothing: a window that
  // shows before its first paint would show a box of whatever its X window
  // holds.
  g_signal_connect_swapped(window_, "realize",
                           G_CALLBACK(+[](ShapedWindow* self) { self->apply_shape(); }), this);
  if (gtk_widget_get_realized(window_))
    apply_shape();
}

ShapedWindow::~ShapedWindow() {
  g_signal_handlers_disconnect_by_data(window_, this);
  if (image_)
    cairo_surface_destroy(image_);
}

void ShapedWindow::set_boxes(std::vector<shape::ContentBox> boxes) {
  boxes_ = std::move(boxes);
  apply_shape();
}

void ShapedWindow::set_click_through(bool through) {
  click_through_ = through;
  apply_shape();
}

int ShapedWindow::on_draw(GtkWidget*, cairo_t* cr, void* data) {
  static_cast<ShapedWindow*>(data)->paint(cr);
  return TRUE;  // painted: GTK's own painting of the window and its view is skipped
}

void ShapedWindow::paint(cairo_t* cr) {
  const int width = gtk_widget_get_allocated_width(window_);
  const int height = gtk_widget_get_allocated_height(window_);
  const int scale = gtk_widget_get_scale_factor(window_);
  if (width <= 0 || height <= 0 || scale <= 0)
    return;
  const int pixels_wide = width * scale;
  const int pixels_high = height * scale;
  if (!image_ || scale != scale_ || cairo_image_surface_get_width(image_) != pixels_wide ||
      cairo_image_surface_get_height(image_) != pixels_high) {
    if (image_)
      cairo_surface_destroy(image_);
    image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels_wide, pixels_high);
    cairo_surface_set_device_scale(image_, scale, scale);
    scale_ = scale;
    drawn_.assign(static_cast<std::size_t>(pixels_high), {});
  }
  GdkRectangle clip{};
  if (!gdk_cairo_get_clip_rectangle(cr, &clip))
    return;
  const GdkRectangle whole{0, 0, width, height};
  if (!gdk_rectangle_intersect(&clip, &whole, &clip))
    return;

  cairo_t* image_cr = cairo_create(image_);
  gdk_cairo_rectangle(image_cr, &clip);
  cairo_clip(image_cr);
  cairo_set_operator(image_cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(image_cr);
  cairo_set_operator(image_cr, CAIRO_OPERATOR_OVER);
  GtkAllocation at{};
  gtk_widget_get_allocation(view_, &at);
  cairo_translate(image_cr, at.x, at.y);
  gtk_widget_draw(view_, image_cr);
  cairo_destroy(image_cr);

  cairo_surface_flush(image_);
  unsigned char* data = cairo_image_surface_get_data(image_);
  const int stride = cairo_image_surface_get_stride(image_);
  for (int y = clip.y * scale; y < (clip.y + clip.height) * scale; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    drawn_[static_cast<std::size_t>(y)] =
        shape::clear_ground(std::span(row, static_cast<std::size_t>(pixels_wide)));
  }
  cairo_surface_mark_dirty(image_);

  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image_, 0, 0);
  gdk_cairo_rectangle(cr, &clip);
  cairo_fill(cr);
  cairo_restore(cr);
  apply_shape();
}

void ShapedWindow::apply_shape() {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !has_shape_extension(GDK_WINDOW_XDISPLAY(gdk)))
    return;
  const int scale = scale_;
  const int pixels_wide = gdk_window_get_width(gdk) * scale;
  const int pixels_high = gdk_window_get_height(gdk) * scale;
  const std::vector<shape::ContentBox> whole = {{0.0,
                                                 0.0,
                                                 static_cast<double>(pixels_wide) / scale,
                                                 static_cast<double>(pixels_high) / scale,
                                                 {}}};
  const shape::Rows covered =
      shape::box_rows(boxes_ ? *boxes_ : whole, pixels_wide, pixels_high, scale);
  std::vector<shape::Rect> rects = shape::rectangles(shape::intersect(covered, drawn_));
  if (shape_ && *shape_ == rects && input_through_ == click_through_)
    return;
  set_x_shape(gdk, ShapeBounding, rects);
  set_x_shape(gdk, ShapeInput, click_through_ ? std::vector<shape::Rect>{} : rects);
  shape_ = std::move(rects);
  input_through_ = click_through_;
}

}  // namespace swaylet_shell
