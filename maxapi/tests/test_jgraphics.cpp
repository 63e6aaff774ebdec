// The software jgraphics: surfaces over a caller's pixels, the fast image
// draw, strokes and fills against closed-form coverage, PNG files read back
// by the independent reader, and that reader on every row filter.
#include "jgraphics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/png.h"
#include "testing/python.h"
#include "testing/tempdir.h"

namespace {

// Premultiplied ARGB32 word (native endian, as cairo and JUCE lay it out).
std::uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b)
{
  // Each part must fit a byte, or it would spill into its neighbour: 128, 64, 0, 9 gives
  // 0x80400009. The caller multiplies the colours by alpha beforehand.
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Reads one pixel of a raw buffer. The stride is in bytes and may be larger than the 4 * width
// that the pixels need.
std::uint32_t word_at(const std::vector<unsigned char> &buf, int stride, int x, int y)
{
  std::uint32_t w;
  // Copied rather than read through a cast pointer, since a byte buffer need not be aligned for a
  // 32-bit word.
  std::memcpy(&w, &buf[static_cast<size_t>(y) * stride + x * 4], 4);
  return w;
}

// Global because the callback gets nothing but its argument; a test sets it to 0 before it counts.
int freed = 0;
void *count_free(void *arg)
{
  // Adds the number behind the argument instead of 1, so the total also proves that the right
  // pointer was passed on.
  freed += *static_cast<int *>(arg);
  return nullptr;
}

TEST(Jgraphics, SurfaceOverCallerBufferDrawsOneToOneWhateverTheScale)
{
  // 16 spare bytes end each row: 28 bytes of pixels in a stride of 44. Code that took the width
  // for the stride would read the wrong pixels from the second row on.
  const int w = 7, h = 5, stride = 4 * w + 16;
  std::vector<unsigned char> src(static_cast<size_t>(stride) * h, 0xAB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Mixes opaque and half transparent pixels, so a copy that blends wrongly or drops alpha
      // shows. The colours stay at or below alpha, as premultiplied pixels must.
      const std::uint32_t p =
          (x + y) % 3 == 0 ? argb(255, 10 * x, 20 * y, 7) : argb(128, 64, 0, (unsigned)(x * 9));
      std::memcpy(&src[static_cast<size_t>(y) * stride + x * 4], &p, 4);
    }
  // A copy of the whole buffer, spare bytes included, so that writes beyond the pixels are noticed
  // as well.
  const std::vector<unsigned char> original = src;
  t_jsurface *s = jgraphics_image_surface_create_for_data(src.data(), JGRAPHICS_FORMAT_ARGB32, w, h,
                                                          stride, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(jgraphics_image_surface_get_width(s), w);
  EXPECT_EQ(jgraphics_image_surface_get_height(s), h);

  // Target: twice the size, over another caller buffer, drawn at scale 2.
  const int tw = 2 * w, th = 2 * h, tstride = 4 * tw + 16;
  // Starts as zeros, so the target is transparent and drawing leaves the source words as they are.
  std::vector<unsigned char> dst(static_cast<size_t>(tstride) * th, 0);
  t_jsurface *t = jgraphics_image_surface_create_for_data(dst.data(), JGRAPHICS_FORMAT_ARGB32, tw,
                                                          th, tstride, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  t_jgraphics *g = jgraphics_create(t);
  ASSERT_NE(g, nullptr);
  // A draw that followed the scale would fill all 14 x 10 target pixels; the fast one must fill
  // only the first 7 x 5.
  jgraphics_scale(g, 2, 2);
  jgraphics_image_surface_draw_fast(g, s);
  jgraphics_destroy(g);
  jgraphics_surface_destroy(t);
  jgraphics_surface_destroy(s);

  EXPECT_EQ(src, original); // wrapped, never changed or freed
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      // Outside the image's own size the target must still hold its zeros.
      const std::uint32_t want = x < w && y < h ? word_at(original, stride, x, y) : 0;
      ASSERT_EQ(word_at(dst, tstride, x, y), want) << x << "," << y;
    }

  // Bad strides and sizes are refused; a free function runs once at destroy.
  EXPECT_EQ(jgraphics_image_surface_create_for_data(src.data(), JGRAPHICS_FORMAT_ARGB32, w, h,
                                                    4 * w - 4, nullptr, nullptr),
            nullptr);
  // 30 bytes are enough for a row of 28 but are no multiple of 4; the stride of 24 in the call
  // before is too short for the row.
  EXPECT_EQ(jgraphics_image_surface_create_for_data(src.data(), JGRAPHICS_FORMAT_ARGB32, w, h,
                                                    4 * w + 2, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 0, 4), nullptr);
  int one = 1;
  freed = 0;
  // The callback only counts and frees nothing, so the vector keeps its memory and can be compared
  // once more afterwards.
  jgraphics_surface_destroy(
      jgraphics_image_surface_create_for_data(src.data(), JGRAPHICS_FORMAT_ARGB32, w, h, stride,
                                              reinterpret_cast<method>(count_free), &one));
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(src, original);
}

// Sizes are checked before any pixels are allocated: each side at most
// 32767 and at most 64 Mi pixels in all.
TEST(Jgraphics, SurfacesBeyondTheSizeLimitAreRefused)
{
  // The cases sit on both sides of the limits. 8192 x 8193 is 67,117,056 pixels, one row over 64
  // Mi, while 32767 x 32767 keeps to the side limit and fails on the total. The product for
  // INT_MAX does not fit 32 or even 61 bits, so a size check in int would overflow.
  const struct {
    int width, height;
    bool made;
  } cases[] = {{1024, 1024, true},    {32767, 2, true},          {2, 32767, true},
               {32768, 1, false},     {1, 32768, false},         {8192, 8193, false},
               {32767, 32767, false}, {INT_MAX, INT_MAX, false}, {-1, 4, false}};
  for (const auto &c : cases) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, c.width, c.height);
    EXPECT_EQ(s != nullptr, c.made) << c.width << "x" << c.height;
    if (s) {
      EXPECT_EQ(jgraphics_image_surface_get_width(s), c.width);
      EXPECT_EQ(jgraphics_image_surface_get_height(s), c.height);
    }
    // Also reached with null for the refused sizes, so destroying has to accept null.
    jgraphics_surface_destroy(s);
  }
}

// Measures how a stroke on the surface's border is blended. Half of the line lies outside the
// surface and is cut off.
TEST(Jgraphics, GreyStrokeOfTheWholeRectangleCoversHalfTheOuterRing)
{
  const int w = 12, h = 8, stride = 4 * w;
  std::vector<unsigned char> buf(static_cast<size_t>(stride) * h, 0);
  t_jsurface *s = jgraphics_image_surface_create_for_data(buf.data(), JGRAPHICS_FORMAT_ARGB32, w, h,
                                                          stride, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  t_jgraphics *g = jgraphics_create(s);
  jgraphics_set_source_rgba(g, 1, 1, 1, 1);
  jgraphics_rectangle(g, 0, 0, w, h);
  // The white ground has to be there first, because the expected greys are mixtures of the line
  // with it.
  jgraphics_fill(g);
  jgraphics_set_source_rgba(g, 0.5, 0.5, 0.5, 1);
  jgraphics_rectangle(g, 0, 0, w, h); // width 1 by default
  jgraphics_stroke(g);
  jgraphics_destroy(g);
  // The line is centred on the pixel edges: half of each ring pixel is
  // covered, 0.5 * 127.5 + 0.5 * 255 = 191.25; three quarters of a corner,
  // 0.75 * 127.5 + 0.25 * 255 = 159.4.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = word_at(buf, stride, x, y);
      const bool xedge = x == 0 || x == w - 1, yedge = y == 0 || y == h - 1;
      // 159.4 and 191.25 become 159 and 191, with a tolerance of 1 for rounding along the way.
      // Pixels inside are not touched by the line and must be exactly white.
      const int want = xedge && yedge ? 159 : xedge || yedge ? 191 : 255;
      // Shifts of 0, 8 and 16 are blue, green and red; alpha sits at 24 and is checked on its own.
      for (int shift = 0; shift < 24; shift += 8) {
        const int c = static_cast<int>((p >> shift) & 0xFF);
        EXPECT_NEAR(c, want, want == 255 ? 0 : 1) << x << "," << y;
      }
      EXPECT_EQ(p >> 24, 255u);
    }
  jgraphics_surface_destroy(s);
}

// The surface holds premultiplied colours but the file must not: half transparent red is stored as
// about 128,0,0,128 in memory and has to read back as 255,0,0,128.
TEST(Jgraphics, PngFileIsStraightAlphaRgba)
{
  tavotest::TempFolder dir;
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 6, 4);
  ASSERT_NE(s, nullptr);
  t_jgraphics *g = jgraphics_create(s);
  jgraphics_set_source_rgba(g, 1, 0, 0, 0.5);
  jgraphics_rectangle(g, 0, 0, 3, 4);
  jgraphics_fill(g);
  jgraphics_rectangle(g, 3, 0, 3, 2); // default source: opaque black
  // The source in force when the fill runs is what counts, so the rectangle added just before
  // comes out blue.
  jgraphics_set_source_rgba(g, 0, 0, 1, 1);
  jgraphics_fill(g);
  jgraphics_destroy(g);
  const std::string file = dir.file("s.png");
  ASSERT_EQ(jgraphics_image_surface_writepng(s, file.c_str(), 0, 72), MAX_ERR_NONE);
  // The folder does not exist, so the write must report an error.
  EXPECT_NE(jgraphics_image_surface_writepng(s, dir.file("no/such/dir.png").c_str(), 0, 72),
            MAX_ERR_NONE);
  jgraphics_surface_destroy(s);
  // Two points lie in the red half and two in the blue rectangle. 4,3 is below the blue one, where
  // nothing was drawn, and must be fully transparent.
  const tavotest::RunResult r =
      tavotest::runPython(TAVO_PNG_READER, {file, "0,0", "2,3", "3,0", "5,1", "4,3"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string size;
  std::getline(lines, size);
  EXPECT_EQ(size, "6 4");
  const tavotest::Rgba want[] = {
      {255, 0, 0, 128}, {255, 0, 0, 128}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 0, 0}};
  for (const tavotest::Rgba &p : want) {
    tavotest::Rgba got{};
    lines >> got[0] >> got[1] >> got[2] >> got[3];
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(got[c], p[c], 1);
  }
}

// Writes the same picture with each of the five row filters and reads it with both readers.
// Filtering only changes how rows are stored, so the pixels must come back exactly.
TEST(PngReaders, AgreeOnEveryRowFilter)
{
  tavotest::TempFolder dir;
  tavotest::Image img;
  img.width = 9;
  img.height = 6;
  // A fixed seed gives the same noise in each run, so a failure can be repeated. Alpha is noise
  // too, which shows a reader that alters colours by it.
  std::mt19937 rng(73);
  for (int i = 0; i < img.width * img.height * 4; ++i)
    img.rgba.push_back(static_cast<std::uint8_t>(rng() & 0xFF));
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                         PNG_FILTER_PAETH};
  for (int f : filters) {
    SCOPED_TRACE(f);
    const std::string file = dir.file("f" + std::to_string(f) + ".png");
    const std::string raw = dir.file("f" + std::to_string(f) + ".raw");
    ASSERT_TRUE(tavotest::writePng(file, img, f));
    tavotest::Image back;
    ASSERT_TRUE(tavotest::readPng(file, &back));
    EXPECT_EQ(back.rgba, img.rgba);
    // The script gets the reader's folder, to import it as a module, then the picture and the file
    // for the raw pixels. Going through a file keeps the bytes away from any text conversion of
    // standard output.
    const tavotest::RunResult r = tavotest::runPythonCode(
        "import sys; sys.path.insert(0, sys.argv[1]); import tavopng\n"
        "open(sys.argv[3], 'wb').write(tavopng.read(sys.argv[2]).tobytes())\n",
        {std::string(TAVO_PNG_READER).substr(0, std::string(TAVO_PNG_READER).rfind('/')), file,
         raw});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = tavotest::readFile(raw);
    // Size and content are compared together, as 9 * 6 * 4 = 216 bytes.
    EXPECT_EQ(bytes, std::string(img.rgba.begin(), img.rgba.end()));
  }
}

// A header claiming more pixels than a reader may hold is refused before
// anything is allocated; so is pixel data of the wrong length.
TEST(PngReaders, RefuseImagesTooLargeOrOfTheWrongLength)
{
  tavotest::TempFolder dir;
  const struct {
    const char *name;
    int width, height, rows; // rows of pixel data actually stored
    const char *python_says;
  } cases[] = {{"huge.png", 200000, 200000, 1, "image too large"},
               {"short.png", 4, 3, 2, "image data of the wrong size"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    // Builds the file by hand because the header and the data have to disagree. The checksums are
    // correct, so they give a reader no ground to refuse. A stored row is one filter byte and at
    // most 4 pixels, 17 bytes: "short.png" holds 34 bytes where its 3 rows need 51, and "huge.png"
    // stays tiny.
    const tavotest::RunResult made = tavotest::runPythonCode(
        "import struct, sys, zlib\n"
        "w, h, rows = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])\n"
        "def chunk(k, b):\n"
        "    return struct.pack('>I', len(b)) + k + b + struct.pack('>I', zlib.crc32(k + b))\n"
        "data = zlib.compress(b'\\0' * (rows * (1 + 4 * min(w, 4))))\n"
        "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', "
        "struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) + chunk(b'IDAT', data) + "
        "chunk(b'IEND', b''))\n",
        {file, std::to_string(c.width), std::to_string(c.height), std::to_string(c.rows)});
    ASSERT_EQ(made.status, 0) << made.err;
    tavotest::Image img;
    std::string why;
    EXPECT_FALSE(tavotest::readPng(file, &img, &why));
    EXPECT_FALSE(why.empty());
    const tavotest::RunResult r = tavotest::runPython(TAVO_PNG_READER, {file});
    EXPECT_NE(r.status, 0);
    // The message is checked as well, since a crash or a failed allocation would also end with a
    // status other than 0.
    EXPECT_NE(r.err.find(c.python_says), std::string::npos) << r.err;
  }
}

} // namespace
