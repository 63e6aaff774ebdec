// Writes the score view's resources as byte arrays: the treble and bass
// clefs and the sharp and flat signs, each upright and turned a quarter
// turn, drawn here with JUCE paths and stored as 8-bit RGBA PNGs, and a
// music typeface serialised in JUCE's custom-typeface format from a font
// file given on the command line.
// Usage: make_score_resources <output folder> <font file>; writes
// score_resources.h and score_resources.cpp there.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Shapes in a unit box (x and y from 0 to 1, y downwards), upright.
juce::Path trebleClef()
{
  juce::Path p;
  // The spiral around the second line, rising into the loop at the top.
  p.startNewSubPath(0.55f, 0.62f);
  p.cubicTo(0.30f, 0.60f, 0.28f, 0.78f, 0.48f, 0.80f);
  p.cubicTo(0.78f, 0.82f, 0.88f, 0.56f, 0.62f, 0.50f);
  p.cubicTo(0.22f, 0.42f, 0.02f, 0.70f, 0.20f, 0.82f);
  p.cubicTo(0.36f, 0.92f, 0.80f, 0.90f, 0.82f, 0.66f);
  p.lineTo(0.52f, 0.30f);
  p.cubicTo(0.36f, 0.14f, 0.50f, 0.0f, 0.62f, 0.04f);
  p.cubicTo(0.74f, 0.10f, 0.66f, 0.24f, 0.50f, 0.34f);
  // The stem down to the tail.
  p.startNewSubPath(0.56f, 0.20f);
  p.lineTo(0.60f, 0.94f);
  p.cubicTo(0.60f, 1.0f, 0.40f, 1.0f, 0.38f, 0.93f);
  return p;
}

juce::Path bassClef()
{
  juce::Path p;
  p.startNewSubPath(0.12f, 0.30f);
  p.cubicTo(0.10f, 0.05f, 0.70f, 0.0f, 0.72f, 0.32f);
  p.cubicTo(0.74f, 0.62f, 0.40f, 0.86f, 0.08f, 0.98f);
  return p;
}

juce::Path sharpSign()
{
  juce::Path p;
  p.startNewSubPath(0.33f, 0.05f);
  p.lineTo(0.33f, 0.95f);
  p.startNewSubPath(0.67f, 0.0f);
  p.lineTo(0.67f, 0.90f);
  p.startNewSubPath(0.0f, 0.42f);
  p.lineTo(1.0f, 0.30f);
  p.startNewSubPath(0.0f, 0.72f);
  p.lineTo(1.0f, 0.60f);
  return p;
}

juce::Path flatSign()
{
  juce::Path p;
  p.startNewSubPath(0.18f, 0.0f);
  p.lineTo(0.18f, 1.0f);
  p.cubicTo(0.60f, 0.85f, 1.0f, 0.62f, 0.80f, 0.52f);
  p.cubicTo(0.62f, 0.44f, 0.32f, 0.56f, 0.18f, 0.66f);
  return p;
}

// The shape drawn in black into a w by h image, scaled to the box of an
// upright image (uw by uh) and turned a quarter turn clockwise when turned.
juce::MemoryBlock draw(const juce::Path &shape, int w, int h, bool turned, float stroke,
                       const std::vector<juce::Point<float>> &dots)
{
  juce::Image img(juce::Image::ARGB, w, h, true);
  {
    juce::Graphics g(img);
    g.setColour(juce::Colours::black);
    const float uw = (float)(turned ? h : w), uh = (float)(turned ? w : h);
    juce::AffineTransform t = juce::AffineTransform::scale(uw, uh);
    if (turned)
      t = t.followedBy(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi))
              .translated((float)w, 0.0f);
    juce::Path p = shape;
    p.applyTransform(t);
    g.strokePath(p, juce::PathStrokeType(stroke, juce::PathStrokeType::curved,
                                         juce::PathStrokeType::rounded));
    const float r = stroke * 0.9f;
    for (juce::Point<float> d : dots) {
      const juce::Point<float> c = d.transformedBy(t);
      g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    }
  }
  juce::MemoryOutputStream out;
  juce::PNGImageFormat().writeImageToStream(img, out);
  return out.getMemoryBlock();
}

void writeArray(FILE *cpp, FILE *h, const std::string &name, const juce::MemoryBlock &bytes)
{
  std::fprintf(h, "extern const unsigned char %s[];\nextern const int %sSize;\n", name.c_str(),
               name.c_str());
  std::fprintf(cpp, "const unsigned char %s[] = {", name.c_str());
  const auto *b = static_cast<const unsigned char *>(bytes.getData());
  for (size_t i = 0; i < bytes.getSize(); ++i)
    std::fprintf(cpp, "%s%u,", i % 24 == 0 ? "\n" : "", (unsigned)b[i]);
  std::fprintf(cpp, "};\nconst int %sSize = %d;\n\n", name.c_str(), (int)bytes.getSize());
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_score_resources <output folder> <font file>\n");
    return 2;
  }
  juce::ScopedJuceInitialiser_GUI juce;
  const juce::File folder(juce::String::fromUTF8(argv[1]));
  juce::MemoryBlock fontBytes;
  if (!juce::File(juce::String::fromUTF8(argv[2])).loadFileAsData(fontBytes)) {
    std::fprintf(stderr, "make_score_resources: cannot read %s\n", argv[2]);
    return 1;
  }
  juce::Typeface::Ptr face =
      juce::Typeface::createSystemTypefaceFor(fontBytes.getData(), fontBytes.getSize());
  if (face == nullptr) {
    std::fprintf(stderr, "make_score_resources: %s is not a font\n", argv[2]);
    return 1;
  }
  juce::CustomTypeface music;
  music.setCharacteristics("ScoreMusic", face->getAscent(), false, false, ' ');
  music.addGlyphsFromOtherTypeface(*face, 32, 95);
  music.addGlyphsFromOtherTypeface(*face, 0x266D, 3); // flat, natural, sharp
  juce::MemoryOutputStream typeface;
  if (!music.writeToStream(typeface)) {
    std::fprintf(stderr, "make_score_resources: cannot write the typeface\n");
    return 1;
  }

  FILE *cpp =
      std::fopen(folder.getChildFile("score_resources.cpp").getFullPathName().toRawUTF8(), "w");
  FILE *h = std::fopen(folder.getChildFile("score_resources.h").getFullPathName().toRawUTF8(), "w");
  if (cpp == nullptr || h == nullptr) {
    std::fprintf(stderr, "make_score_resources: cannot write into %s\n", argv[1]);
    return 1;
  }
  std::fprintf(h, "// Generated by make_score_resources: the score view's images and typeface.\n"
                  "#ifndef KELOEDITOR_SCORE_RESOURCES_H\n#define KELOEDITOR_SCORE_RESOURCES_H\n"
                  "namespace DrelEditorData {\n");
  std::fprintf(cpp, "// Generated by make_score_resources.\n#include \"score_resources.h\"\n"
                    "namespace DrelEditorData {\n");
  const std::vector<juce::Point<float>> bassDots = {{0.90f, 0.22f}, {0.90f, 0.50f}};
  struct Item {
    const char *name;
    juce::Path shape;
    int w, h;
    bool turned;
    float stroke;
    std::vector<juce::Point<float>> dots;
  } items[] = {
      {"violin_v_png", trebleClef(), 114, 301, false, 9.0f, {}},
      {"violin_h_png", trebleClef(), 300, 116, true, 9.0f, {}},
      {"bass_v_png", bassClef(), 216, 240, false, 18.0f, bassDots},
      {"bass_h_png", bassClef(), 240, 216, true, 18.0f, bassDots},
      {"diesis_v_png", sharpSign(), 8, 13, false, 1.2f, {}},
      {"diesis_h_png", sharpSign(), 13, 8, true, 1.2f, {}},
      {"bemol_v_png", flatSign(), 8, 13, false, 1.2f, {}},
      {"bemol_h_png", flatSign(), 13, 8, true, 1.2f, {}},
  };
  for (const Item &it : items)
    writeArray(cpp, h, it.name, draw(it.shape, it.w, it.h, it.turned, it.stroke, it.dots));
  writeArray(cpp, h, "scoreTypefaceData", typeface.getMemoryBlock());
  std::fprintf(h, "} // namespace DrelEditorData\n#endif\n");
  std::fprintf(cpp, "} // namespace DrelEditorData\n");
  std::fclose(cpp);
  std::fclose(h);
  return 0;
}
