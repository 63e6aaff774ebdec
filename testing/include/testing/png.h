// PNG files in tests, over libpng (link tavotesting_png): read any 8-bit
// PNG as RGBA, write RGBA with a chosen row filter, and compare images:
// exact pixels, colour at points within a tolerance, "non-empty" regions
// (a pixel differs from the background by more than 16 in a channel) and
// golden images (each channel within 2, at most 0.1 % of pixels beyond).
// testing/python/tavopng.py is the independent reader (zlib and numpy).
#ifndef TESTING_PNG_H
#define TESTING_PNG_H

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tavotest {

using Rgba = std::array<int, 4>;

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba; // rows top first, 4 bytes a pixel

  Rgba at(int x, int y) const
  {
    const std::uint8_t *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// Empty why on success.
inline bool readPng(const std::string &path, Image *out, std::string *why = nullptr)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  auto fail = [&](const std::string &text) {
    if (why)
      *why = text;
    png_image_free(&image);
    return false;
  };
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return fail(path + ": " + image.message);
  image.format = PNG_FORMAT_RGBA;
  // The header's size is checked before the pixels are allocated.
  if (image.width == 0 || image.height == 0 ||
      static_cast<double>(image.width) * image.height > 64.0 * 1024 * 1024)
    return fail(path + ": image too large");
  Image img;
  img.width = static_cast<int>(image.width);
  img.height = static_cast<int>(image.height);
  img.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, img.rgba.data(), 0, nullptr))
    return fail(path + ": " + image.message);
  *out = std::move(img);
  return true;
}

// filter: PNG_FILTER_NONE, _SUB, _UP, _AVG, _PAETH (or PNG_ALL_FILTERS).
inline bool writePng(const std::string &path, const Image &img, int filter = PNG_ALL_FILTERS)
{
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png)))
    ok = false;
  else if (ok) {
    png_init_io(png, f);
    png_set_filter(png, 0, filter);
    png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y)
      png_write_row(png, &img.rgba[static_cast<size_t>(y) * img.width * 4]);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return std::fclose(f) == 0 && ok;
}

// Pixels that differ from rgba (any channel beyond tolerance).
inline long countPixelsNot(const Image &img, const Rgba &rgba, int tolerance = 0)
{
  long n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Rgba p = img.at(x, y);
      for (int c = 0; c < 4; ++c)
        if (std::abs(p[c] - rgba[c]) > tolerance) {
          ++n;
          break;
        }
    }
  return n;
}

inline bool colourNear(const Image &img, int x, int y, const Rgba &rgba, int tolerance = 2)
{
  if (x < 0 || y < 0 || x >= img.width || y >= img.height)
    return false;
  const Rgba p = img.at(x, y);
  for (int c = 0; c < 4; ++c)
    if (std::abs(p[c] - rgba[c]) > tolerance)
      return false;
  return true;
}

// Whether some pixel of the region (clipped to the image) differs from the
// background by more than 16 in a channel.
inline bool regionNonEmpty(const Image &img, int x0, int y0, int w, int h, const Rgba &background)
{
  for (int y = std::max(0, y0); y < std::min(img.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(img.width, x0 + w); ++x) {
      const Rgba p = img.at(x, y);
      for (int c = 0; c < 4; ++c)
        if (std::abs(p[c] - background[c]) > 16)
          return true;
    }
  return false;
}

// Golden comparison: same size, at most 0.1 % of pixels with a channel more
// than 2 away.
inline bool matchesGolden(const Image &img, const Image &golden)
{
  if (img.width != golden.width || img.height != golden.height)
    return false;
  long beyond = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    for (int c = 0; c < 4; ++c)
      if (std::abs(img.rgba[i + c] - golden.rgba[i + c]) > 2) {
        ++beyond;
        break;
      }
  return beyond * 1000 <= static_cast<long>(img.width) * img.height;
}

} // namespace tavotest

#endif
