// Writes the tool-bar images of the editor container as PNG byte arrays:
// small flat icons drawn here, one per tool and per editor kind, each also
// turned a quarter turn clockwise for vertical containers. The PNGs are
// stored without compression (zlib stored blocks), so no library is needed.
// Usage: make_toolbar_images <output folder>; writes editor_toolbar_images.h
// and editor_toolbar_images.cpp there.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Side of an icon in pixels. The drawings below use literal coordinates made for 20, so another
// value would clip or misplace them.
constexpr int N = 20;

// Pixels are stored row first and start at zero, which is fully transparent, so a drawing paints
// only what should show.
struct Icon {
  uint32_t px[N][N] = {}; // 0xAARRGGBB

  // Clips to the icon, so the other drawing calls may run over the edge. There is no blending: a
  // later pixel replaces an earlier one, alpha included.
  void set(int x, int y, uint32_t c)
  {
    if (x >= 0 && y >= 0 && x < N && y < N)
      px[y][x] = c;
  }
  void line(int x0, int y0, int x1, int y1, uint32_t c)
  {
    // One step per pixel along the longer axis leaves no gaps: (4,16) to (15,5) takes 11 steps and
    // sets 12 pixels.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      // Both ends on the same pixel would give 0/0; t = 0 sets that single pixel instead.
      const double t = steps == 0 ? 0.0 : (double)i / steps;
      set((int)std::lround(x0 + t * (x1 - x0)), (int)std::lround(y0 + t * (y1 - y0)), c);
    }
  }
  // Outline only; w and h include the border, so rect(3, 2, 14, 16) touches columns 3 to 16 and
  // rows 2 to 17.
  void rect(int x, int y, int w, int h, uint32_t c)
  {
    line(x, y, x + w - 1, y, c);
    line(x, y + h - 1, x + w - 1, y + h - 1, c);
    line(x, y, x, y + h - 1, c);
    line(x + w - 1, y, x + w - 1, y + h - 1, c);
  }
  void fill(int x, int y, int w, int h, uint32_t c)
  {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i)
        set(i, j, c);
  }
  void ellipse(double cx, double cy, double rx, double ry, uint32_t c)
  {
    // Separate points every 3 degrees, not joined by lines. For a radius of 7 they lie about 0.37
    // pixel apart, so the outline stays closed; much larger radii would show gaps.
    for (int a = 0; a < 360; a += 3) {
      const double r = a * M_PI / 180.0;
      set((int)std::lround(cx + rx * std::cos(r)), (int)std::lround(cy + ry * std::sin(r)), c);
    }
  }
  // f takes and returns pixel coordinates, with y growing downwards. Neighbouring columns are
  // joined by lines, so steep parts stay connected.
  void curve(const std::function<double(double)> &f, int x0, int x1, uint32_t c)
  {
    int py = (int)std::lround(f(x0));
    for (int x = x0 + 1; x <= x1; ++x) {
      const int y = (int)std::lround(f(x));
      line(x - 1, py, x, y, c);
      py = y;
    }
  }
  // The icon turned a quarter turn clockwise.
  Icon turned() const
  {
    // Pixel (x, y) moves to column N-1-y and row x: the top left corner (0,0) lands in column 19
    // of row 0, the top right.
    Icon r;
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x)
        r.px[x][N - 1 - y] = px[y][x];
    return r;
  }
};

const uint32_t ink = 0xFF303030u, accent = 0xFFD03030u, soft = 0x80303030u;

// ---------------------------------------------------------------- PNG

uint32_t crcTable[256];
// Fills the CRC-32 table that crc reads, so main runs it before the first png call. Entry 128, for
// example, is shifted down to 1 in seven rounds and becomes the polynomial itself in the eighth.
void initCrc()
{
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTable[n] = c;
  }
}
uint32_t crc(const uint8_t *d, size_t n)
{
  // PNG wants the register to start with all bits set and to be inverted at the end.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i)
    c = crcTable[(c ^ d[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
// Most significant byte first, as PNG lengths and checksums and the zlib checksum need it: 20
// becomes 00 00 00 14.
void be32(std::vector<uint8_t> &v, uint32_t x)
{
  for (int s = 24; s >= 0; s -= 8)
    v.push_back((uint8_t)(x >> s));
}
void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
  // The length counts the data alone, while the checksum also covers the four type letters; hence
  // the joined body.
  be32(out, (uint32_t)data.size());
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  be32(out, crc(body.data(), body.size()));
}

std::vector<uint8_t> png(const Icon &icon)
{
  // Each row is one filter byte and 80 colour bytes, 1620 bytes for the whole icon.
  std::vector<uint8_t> raw;
  for (int y = 0; y < N; ++y) {
    raw.push_back(0); // no filter
    for (int x = 0; x < N; ++x) {
      const uint32_t c = icon.px[y][x];
      // PNG wants red, green, blue, alpha, so the alpha byte from the top of the word goes last.
      raw.push_back((uint8_t)(c >> 16));
      raw.push_back((uint8_t)(c >> 8));
      raw.push_back((uint8_t)c);
      raw.push_back((uint8_t)(c >> 24));
    }
  }
  // zlib header; read as a big-endian number, 0x7801 is a multiple of 31, which decoders check.
  std::vector<uint8_t> z = {0x78, 0x01};
  const size_t n = raw.size(); // below 65535: one stored block
  // Marks the last block, of the stored type. Its length follows low byte first, then the
  // complement of the length: 1620 is 54 06, then AB F9.
  z.push_back(1);
  z.push_back((uint8_t)(n & 0xFF));
  z.push_back((uint8_t)(n >> 8));
  z.push_back((uint8_t)(~n & 0xFF));
  z.push_back((uint8_t)((~n >> 8) & 0xFF));
  z.insert(z.end(), raw.begin(), raw.end());
  // Adler-32 of the uncompressed bytes, so it runs over raw and not over z.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521u;
    b = (b + a) % 65521u;
  }
  be32(z, (b << 16) | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  be32(ihdr, N);
  be32(ihdr, N);
  // 8 bits per channel, colour type 6 (RGBA), then the standard compression and filter methods and
  // no interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

// ---------------------------------------------------------------- icons

struct Entry {
  // Becomes part of the generated C++ variable names, so only characters allowed in an identifier
  // will do.
  const char *name;
  bool withVertical;
  std::function<void(Icon &)> draw;
};

double sine(double x, double cycles, double amplitude)
{
  // Phase 0 lies at x = 2 and the given cycles end at x = 18; the minus sign makes positive values
  // rise, since y grows downwards.
  return 10.0 - amplitude * std::sin((x - 2.0) / 16.0 * cycles * 2.0 * M_PI);
}

std::vector<Entry> entries()
{
  return {
      {"edit_tool", true,
       [](Icon &i) {
         // The right edge moves out by two thirds of a pixel per row: row 3 is one pixel wide, row
         // 14 reaches x = 12.
         for (int y = 3; y <= 14; ++y)
           i.line(5, y, 5 + (y - 3) * 2 / 3, y, ink);
         i.line(9, 12, 13, 17, ink);
       }},
      {"draw_tool", true,
       [](Icon &i) {
         i.line(4, 16, 15, 5, ink);
         i.line(5, 16, 16, 5, ink);
         i.line(3, 17, 4, 16, accent);
       }},
      {"select_tool", true,
       [](Icon &i) {
         for (int k = 3; k <= 16; k += 2) {
           i.set(k, 4, ink);
           i.set(k, 15, ink);
           i.set(3, k, ink);
           i.set(16, k, ink);
         }
       }},
      {"lasso_tool", true,
       [](Icon &i) {
         i.ellipse(10, 8, 7, 4, ink);
         i.line(6, 11, 5, 17, ink);
       }},
      {"scroll_zoom_tool", false,
       [](Icon &i) {
         i.ellipse(8, 8, 5, 5, ink);
         i.line(12, 12, 17, 17, ink);
         i.line(6, 8, 10, 8, ink);
         i.line(8, 6, 8, 10, ink);
       }},
      {"cursor_tool", true,
       [](Icon &i) {
         i.line(10, 3, 10, 17, accent);
         i.line(7, 3, 13, 3, accent);
         i.line(8, 4, 12, 4, accent);
       }},
      {"region_tool", false,
       [](Icon &i) {
         i.fill(6, 4, 8, 12, soft);
         i.line(5, 3, 5, 16, ink);
         i.line(14, 3, 14, 16, ink);
       }},
      {"lock_tool", true,
       [](Icon &i) {
         i.fill(5, 9, 10, 8, ink);
         i.ellipse(10, 8, 3, 4, ink);
       }},
      {"bpf", true,
       [](Icon &i) {
         i.line(2, 15, 7, 6, ink);
         i.line(7, 6, 12, 12, ink);
         i.line(12, 12, 17, 4, ink);
         i.fill(6, 5, 3, 3, accent);
         i.fill(11, 11, 3, 3, accent);
       }},
      {"info", true,
       [](Icon &i) {
         i.fill(9, 4, 2, 2, ink);
         i.fill(9, 8, 2, 8, ink);
         i.rect(3, 2, 14, 16, soft);
       }},
      {"markers", true,
       [](Icon &i) {
         for (int x : {4, 9, 15}) {
           i.line(x, 4, x, 16, ink);
           i.fill(x - 1, 3, 3, 2, accent);
         }
       }},
      {"matrix", false,
       [](Icon &i) {
         for (int k = 3; k <= 16; k += 4) {
           i.line(3, k, 15, k, ink);
           i.line(k, 3, k, 15, ink);
         }
       }},
      {"multibpf", true,
       [](Icon &i) {
         i.line(2, 14, 8, 8, ink);
         i.line(8, 8, 17, 12, ink);
         i.line(2, 8, 10, 4, accent);
         i.line(10, 4, 17, 7, accent);
       }},
      {"multiwave", true,
       [](Icon &i) {
         i.curve([](double x) { return sine(x, 1.5, 3.0) - 4.0; }, 2, 17, ink);
         i.curve([](double x) { return sine(x, 1.5, 3.0) + 4.0; }, 2, 17, accent);
       }},
      {"pixels", true,
       [](Icon &i) {
         for (int y = 0; y < 4; ++y)
           for (int x = 0; x < 4; ++x)
             if ((x + y) % 2 == 0)
               i.fill(2 + x * 4, 2 + y * 4, 4, 4, ink);
       }},
      {"scatterplot", true,
       [](Icon &i) {
         for (auto p : {std::pair<int, int>{4, 14}, {7, 9}, {10, 12}, {12, 5}, {15, 8}, {6, 4}})
           i.fill(p.first, p.second, 2, 2, ink);
       }},
      {"score", true,
       [](Icon &i) {
         i.fill(2, 14, 6, 2, ink);
         i.fill(6, 10, 5, 2, ink);
         i.fill(10, 6, 6, 2, ink);
         i.fill(13, 12, 5, 2, accent);
       }},
      {"sonogram", true,
       [](Icon &i) {
         // A fixed arithmetic pattern instead of random noise, so repeated runs write the same
         // bytes.
         for (int x = 2; x < 18; ++x)
           for (int y = 2; y < 18; ++y)
             if (((x * 7 + y * 3) % 5) < 2)
               i.set(x, y, y > 10 ? ink : soft);
       }},
      {"spline", true,
       [](Icon &i) {
         i.curve([](double x) { return 10.0 + 6.0 * std::cos(x / 17.0 * M_PI); }, 2, 17, ink);
       }},
      {"summary", true,
       [](Icon &i) {
         for (int y = 4; y <= 16; y += 4) {
           i.fill(3, y, 3, 2, accent);
           i.line(8, y, 16, y, ink);
         }
       }},
      {"traces", true,
       [](Icon &i) {
         i.ellipse(10, 10, 6, 4, ink);
         i.ellipse(9, 9, 3, 6, accent);
       }},
      {"wave", true,
       [](Icon &i) { i.curve([](double x) { return sine(x, 2.0, 6.0); }, 2, 17, ink); }},
  };
}

// Bytes are written as signed values to fit a signed char inside braces: 0x89 becomes -119. The
// size is written too, because the data holds zero bytes and the header declares the array without
// a bound.
void emitArray(FILE *f, const std::string &name, const std::vector<uint8_t> &bytes)
{
  std::fprintf(f, "const char %s[] = {", name.c_str());
  for (size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(f, "%s%d%s", i % 16 == 0 ? "\n    " : "", (int)(int8_t)bytes[i],
                 i + 1 < bytes.size() ? ", " : "");
  std::fprintf(f, "};\nconst int %sSize = %d;\n\n", name.c_str(), (int)bytes.size());
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_toolbar_images <output folder>\n");
    return 2;
  }
  initCrc();
  const std::string dir = argv[1];
  FILE *h = std::fopen((dir + "/editor_toolbar_images.h").c_str(), "w");
  FILE *c = std::fopen((dir + "/editor_toolbar_images.cpp").c_str(), "w");
  if (h == nullptr || c == nullptr) {
    std::fprintf(stderr, "make_toolbar_images: cannot write to %s\n", dir.c_str());
    return 1;
  }
  std::fprintf(
      h,
      "// Generated by make_toolbar_images: the tool-bar images as PNG files.\n"
      "#ifndef KELOEDITOR_EDITOR_TOOLBAR_IMAGES_H\n#define KELOEDITOR_EDITOR_TOOLBAR_IMAGES_H\n\n"
      "namespace EditorToolbarImages {\n");
  // The generated source includes its header so that the const arrays get external linkage from
  // the extern declarations.
  std::fprintf(c, "// Generated by make_toolbar_images.\n#include \"editor_toolbar_images.h\"\n\n"
                  "namespace EditorToolbarImages {\n\n");
  for (const Entry &e : entries()) {
    Icon icon;
    e.draw(icon);
    const std::string base = e.name;
    std::fprintf(h, "extern const char %s_png[];\nextern const int %s_pngSize;\n", e.name, e.name);
    emitArray(c, base + "_png", png(icon));
    if (e.withVertical) {
      std::fprintf(h, "extern const char %s_v_png[];\nextern const int %s_v_pngSize;\n", e.name,
                   e.name);
      emitArray(c, base + "_v_png", png(icon.turned()));
    }
  }
  std::fprintf(h, "} // namespace EditorToolbarImages\n\n#endif\n");
  std::fprintf(c, "} // namespace EditorToolbarImages\n");
  // fclose writes out buffered text, so a full disk may only show here; the exit code then tells
  // the build.
  const bool ok = std::fclose(h) == 0 && std::fclose(c) == 0;
  return ok ? 0 : 1;
}
