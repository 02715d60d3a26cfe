// Downloaded pictures are outside input: PNG, WebP and SVG bytes must give a bitmap or an error
// value, never a crash, a hang or a read out of bounds. The first byte picks the decoder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "swaylet_render/image.hpp"
#include "swaylet_render/raster.hpp"
#include "swaylet_render/svg.hpp"

namespace {

void use(const swaylet_render::svg::Bitmap& bitmap) {
  (void)bitmap.attach_point();
  if (auto small = swaylet_render::image::resize_longest(bitmap, 37)) {
    swaylet_render::raster::Canvas canvas(64, 48);
    canvas.draw_bitmap_rotated(*small, 5.0F, 3.0F, 30.0F, 20.0F, 0.7F);
  }
  (void)swaylet_render::image::sheet_cell(bitmap, 3, 2, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      if (auto bitmap = swaylet_render::image::decode_png(bytes)) {
        use(*bitmap);
      }
      break;
    case 1:
      if (auto bitmap = swaylet_render::image::decode_webp(bytes)) {
        use(*bitmap);
      }
      break;
    default: {
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (auto bitmap = swaylet_render::svg::rasterize_svg(text, 64)) {
        use(*bitmap);
      }
      break;
    }
  }
  return 0;
}
