/*
 * Decodes a PNG through gdk-pixbuf into a WindowImage of row-by-row Rgb values, returning nothing
 * for an unreadable file or samples other than 8 bits.
 */
#include "png_file_gtk.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace vek::test {

std::optional<WindowImage> load_png(const std::string& path) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) return std::nullopt;
  WindowImage image;
  image.width = gdk_pixbuf_get_width(pixbuf);
  image.height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Rows are stepped by the stride, since they may end in padding; a fourth, alpha channel is
      // skipped.
      const guchar* pixel = pixels + y * stride + x * channels;
      image.pixels.push_back(Rgb{pixel[0], pixel[1], pixel[2]});
    }
  }
  return image;
}

}  // namespace vek::test
