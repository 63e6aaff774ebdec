/*
 * Sets JUCE up once for a test program, draws components and text in software, moves images to and
 * from PNG files, and holds the longer methods of the test doubles. initJuce creates the shared
 * JUCE instance on first use, and a googletest environment registered during static initialisation
 * calls it too and deletes the instance when the tests are over. Text is read back by painting
 * through a renderer that records glyphs, which are then joined into strings by their positions.
 * The table functions let TestEditor work on a BufferSet behind plain void pointers.
 */
#include "rig/editor_rig.h"

#include <gtest/gtest.h>

namespace rig {

namespace {
juce::ScopedJuceInitialiser_GUI *juceInstance = nullptr;

// Shuts JUCE down after the last test, before the program's statics go.
class JuceEnvironment : public ::testing::Environment {
public:
  void SetUp() override { initJuce(); }
  void TearDown() override
  {
    // A raw pointer deleted here, rather than a static object, is what fixes the moment of
    // shutdown. Setting it to null afterwards lets a later initJuce build a new instance.
    delete juceInstance;
    juceInstance = nullptr;
  }
};

// The lambda runs while statics are initialised, because the environment must be known before the
// tests start. googletest takes ownership of the pointer, so nothing here deletes it. The bool
// just gives the call a place to run.
[[maybe_unused]] const bool environmentAdded = [] {
  ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
  return true;
}();
} // namespace

void initJuce()
{
  // Fixtures may call this as often as they like: the instance and the fonts are set up on the
  // first call and later calls do nothing.
  if (juceInstance == nullptr) {
    juceInstance = new juce::ScopedJuceInitialiser_GUI();
    DrelUtilities::setDefaultFonts();
  }
}

juce::Image render(juce::Component &c)
{
  // A component of width or height 0 still gets a valid image, so 0 by 40 becomes 1 by 40. The
  // last argument clears the pixels, which leaves unpainted ones transparent.
  juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()),
                    true);
  juce::Graphics g(image);
  // Paints at once, without a window or a repaint message. The true makes JUCE ignore the
  // component's own alpha.
  c.paintEntireComponent(g, true);
  return image;
}

namespace {
// A software renderer that keeps every glyph it draws with its font and its
// whole transform.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer {
public:
  struct Glyph {
    int code;
    juce::Font font;
    juce::AffineTransform transform;
  };
  explicit GlyphRecorder(const juce::Image &image) : juce::LowLevelGraphicsSoftwareRenderer(image)
  {}
  void drawGlyph(int code, const juce::AffineTransform &t) override
  {
    // The glyph's transform t applies first and the context's current one after it, so the stored
    // transform leads from glyph space straight to image pixels. The font is stored with each
    // glyph because it can change between two calls.
    glyphs.push_back({code, getFont(), stack->transform.getTransformWith(t)});
    juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(code, t);
  }
  std::vector<Glyph> glyphs;
};

// The character of a glyph code in a font, among the printable ASCII ones.
juce::juce_wchar characterOf(const juce::Font &font, int code)
{
  // Works backwards: lays out the characters 33 to 126 in the font and looks for the code among
  // the results. 'A' is 65, so its code stands at index 32 and ascii[32] gives 'A' back. The
  // space, 32, is outside the range and would read as '?'.
  juce::String ascii;
  for (char c = 33; c < 127; ++c)
    ascii += juce::String::charToString(c);
  juce::Array<int> codes;
  juce::Array<float> offsets;
  font.getGlyphPositions(ascii, codes, offsets);
  const int i = codes.indexOf(code);
  return i >= 0 && i < ascii.length() ? ascii[i] : '?';
}
} // namespace

std::vector<DrawnText> drawnTextBoxes(int w, int h,
                                      const std::function<void(juce::Graphics &)> &paint)
{
  juce::Image image(juce::Image::ARGB, juce::jmax(1, w), juce::jmax(1, h), true);
  GlyphRecorder recorder(image);
  {
    // The inner scope ends the Graphics before the recorded glyphs are read.
    juce::Graphics g(recorder);
    paint(g);
  }
  std::vector<DrawnText> texts;
  DrawnText text;
  juce::Point<float> next;
  float tolerance = 0.0f;
  for (const auto &glyph : recorder.glyphs) {
    const juce::juce_wchar c = characterOf(glyph.font, glyph.code);
    // Transforming the origin and the point one unit along the baseline gives the glyph's place
    // and the image length and direction of one unit of advance. Text at (10, 20) without scaling
    // has at = (10, 20) and along = (1, 0).
    float x0 = 0.0f, y0 = 0.0f, x1 = 1.0f, y1 = 0.0f;
    glyph.transform.transformPoint(x0, y0);
    glyph.transform.transformPoint(x1, y1);
    const juce::Point<float> at(x0, y0), along(x1 - x0, y1 - y0);
    // A glyph too far from where the previous one ended starts a new text. For the first glyph the
    // text is still empty, so the unset next is not used to split.
    if (text.text.isNotEmpty() && at.getDistanceFrom(next) > tolerance) {
      texts.push_back(text);
      text = DrawnText();
    }
    // Measured from the character read back, so a glyph read as '?' advances by the width of '?'.
    const float advance = glyph.font.getStringWidthFloat(juce::String::charToString(c));
    // In glyph space the baseline is y = 0 and up is negative: ascent 12 and height 16 span -12 to
    // 4.
    const juce::Rectangle<float> box =
        juce::Rectangle<float>(0.0f, -glyph.font.getAscent(), advance, glyph.font.getHeight())
            .transformedBy(glyph.transform);
    text.box = text.text.isEmpty() ? box : text.box.getUnion(box);
    text.text += juce::String::charToString(c);
    next = at + along * advance;
    // A quarter of the font height, scaled to image pixels like the distance it is compared with:
    // height 16 drawn at double size allows 8 pixels.
    tolerance = 0.25f * glyph.font.getHeight() * along.getDistanceFromOrigin();
  }
  // No later glyph closes the last text, so it is added here.
  if (text.text.isNotEmpty())
    texts.push_back(text);
  return texts;
}

juce::StringArray drawnTexts(int w, int h, const std::function<void(juce::Graphics &)> &paint)
{
  juce::StringArray texts;
  for (const DrawnText &t : drawnTextBoxes(w, h, paint))
    texts.add(t.text);
  return texts;
}

bool writePng(const juce::Image &image, const juce::File &file)
{
  // A JUCE file output stream writes at the end of an existing file. Without the delete, an old
  // picture would stay in front and readPng would decode that one.
  file.deleteFile();
  juce::FileOutputStream out(file);
  if (!out.openedOk())
    return false;
  juce::PNGImageFormat png;
  return png.writeImageToStream(image, out);
}

juce::Image readPng(const juce::File &file)
{
  juce::FileInputStream in(file);
  // A file that cannot be opened gives an invalid image, which callers can test with isValid().
  if (!in.openedOk())
    return {};
  juce::PNGImageFormat png;
  return png.decodeImage(in);
}

juce::File outputFolder()
{
  // The folder depends on the working directory at the time of the call, and is created if needed.
  juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile("editor_images");
  dir.createDirectory();
  return dir;
}

void FakeContainer::setViewVisible(int view, bool visible)
{
  // An index outside the array yields null, and the cast yields null for a component that is no
  // DrelEditor; both cases do nothing.
  if (auto *e = dynamic_cast<DrelEditor *>(views[view]))
    e->setViewVisible(visible);
}

int RecordingListener::count(const std::string &prefix) const
{
  int n = 0;
  for (const auto &c : calls)
    if (c.rfind(prefix, 0) == 0)
      ++n;
  return n;
}

void RecordingListener::viewIndexChanged(int view)
{
  calls.push_back("viewIndexChanged " + std::to_string(view));
}

void RecordingListener::outputProperty(int view, juce::String name)
{
  calls.push_back("outputProperty " + std::to_string(view) + " " + name.toStdString());
}

void RecordingListener::postError(juce::String text)
{
  calls.push_back("postError " + text.toStdString());
}

void RecordingListener::doAction(juce::String action)
{
  calls.push_back("doAction " + action.toStdString());
}

void RecordingListener::changeEditorInterface(juce::Component *, void *, void *,
                                              juce::String newInterface, juce::String oldInterface)
{
  // The new interface name comes first, then the old one.
  calls.push_back("changeEditorInterface " + newInterface.toStdString() + " " +
                  oldInterface.toStdString());
}

juce::MouseEvent mouse(juce::Component &c, float x, float y, int mods, int clicks, float downX,
                       float downY, bool dragged, juce::Time when)
{
  // A negative press coordinate stands for the event's own position, each axis by itself: x = 30,
  // y = 40 with downX = 10 is a press at (10, 40).
  if (downX < 0.0f)
    downX = x;
  if (downY < 0.0f)
    downY = y;
  // The component is both the receiver and the origin of the event, and the press has the same
  // time as the event, so its length is zero. The event is just built; the caller hands it to a
  // handler.
  return juce::MouseEvent(
      juce::Desktop::getInstance().getMainMouseSource(), {x, y}, juce::ModifierKeys(mods),
      juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
      juce::MouseInputSource::defaultTiltY, &c, &c, when, {downX, downY}, when, clicks, dragged);
}

juce::KeyPress key(int code, int mods, juce::juce_wchar character)
{
  return juce::KeyPress(code, juce::ModifierKeys(mods), character);
}

// ------------------------------------------------------------ test kind

namespace {
BufferSet *setOf(void *data)
{
  return static_cast<BufferSet *>(data);
}

int numBuffers(void *, void *data)
{
  return data ? (int)setOf(data)->buffers.size() : 0;
}

void *bufferObject(void *, void *data, int i)
{
  // The result points into the vector, so it holds until buffers is resized or moved.
  if (data == nullptr || i < 0 || i >= (int)setOf(data)->buffers.size())
    return nullptr;
  return &setOf(data)->buffers[(size_t)i];
}

int bufferIndex(void *object, void *data)
{
  if (data == nullptr)
    return -1;
  auto &b = setOf(data)->buffers;
  // Compares addresses, not contents, so two buffers with equal values keep different indexes. An
  // unknown object gives -1.
  for (size_t i = 0; i < b.size(); ++i)
    if (&b[i] == object)
      return (int)i;
  return -1;
}

void retainData(void *, void *data)
{
  if (data)
    ++setOf(data)->retains;
}

void releaseData(void *, void *data)
{
  if (data)
    ++setOf(data)->releases;
}

_drel_guiInterface makeTable()
{
  // The braces give each entry a defined value before the ones the rig supports are filled in.
  _drel_guiInterface t{};
  t.interface_name = "test";
  t.editor_kind = "test";
  t.retain_data = retainData;
  t.release_data = releaseData;
  t.get_num_buffers = numBuffers;
  t.get_buffer_object = bufferObject;
  t.get_buffer_index = bufferIndex;
  return t;
}
} // namespace

// One table serves all TestEditor objects, so a test that changes an entry changes it for the
// others too.
_drel_guiInterface TestEditor::table = makeTable();

TestEditor::TestEditor(void *object_, void *data_, DrelEditorListener *listener_,
                       DrelContainer *container_)
    : DrelEditor(object_, data_, listener_, container_)
{
  defaultTitle = "test";
}

void TestEditor::drawInfoBackground(juce::Graphics &g)
{
  g.fillAll(foregroundColor);
}

void TestEditor::paintEditorBackground(juce::Graphics &g)
{
  g.fillAll(backgroundColor);
}

void TestEditor::paintEditorForeground(juce::Graphics &g, void *)
{
  // Counts calls, whatever buffer they are for. The line lies at half the height, row 50 of a view
  // 100 high.
  ++paints;
  g.setColour(foregroundColor);
  g.fillRect(0, getHeight() / 2, getWidth(), 1);
}

void TestEditor::paint(juce::Graphics &g)
{
  // The background image is a cache, rebuilt when it is missing or marked dirty and otherwise
  // drawn as it is.
  if (!backgroundImage.isValid() || backgroundDirty)
    updateBackgroundOffscreens();
  g.drawImageAt(backgroundImage, 0, 0);
}

int TestEditor::getSize(void *bufferObject)
{
  return bufferObject ? static_cast<Buffer *>(bufferObject)->size : 0;
}

void TestEditor::initOriginalLength(bool, void *bufferObject, double *length, double *start)
{
  // Overwrites both results and needs a non-null buffer, whereas init_v_range accepts null.
  auto *b = static_cast<Buffer *>(bufferObject);
  *length = b->length;
  *start = b->start;
}

void TestEditor::init_v_range(bool, void *bufferObject, double *min, double *max)
{
  if (bufferObject == nullptr)
    return;
  // Widens the range passed in, so the caller must seed it: 0 to 1 with a buffer of -2 to 0.5
  // becomes -2 to 1.
  auto *b = static_cast<Buffer *>(bufferObject);
  *min = juce::jmin(*min, b->min);
  *max = juce::jmax(*max, b->max);
}

bool TestEditor::setParameterColumnNames(juce::StringArray names, juce::Array<int> indexes)
{
  paramNames = names;
  paramIndexes = indexes;
  return true;
}

bool TestEditor::setParameterDefault(juce::String parameter, double value)
{
  defaults.push_back(parameter.toStdString() + " " +
                     DrelUtilities::doubleToString(value).toStdString());
  return true;
}

namespace {
std::string rangeText(const char *kind, int index, const juce::String &name)
{
  // The quotes keep an empty name visible, as in "display 2 ''".
  return std::string(kind) + " " + std::to_string(index) + " '" + name.toStdString() + "'";
}
} // namespace

bool TestEditor::setParameterDisplayRange(int index, juce::String name, double min, double max)
{
  ranges.push_back(rangeText("display", index, name) + " " +
                   DrelUtilities::doubleToString(min).toStdString() + " " +
                   DrelUtilities::doubleToString(max).toStdString());
  return true;
}

bool TestEditor::setParameterDataRange(int index, juce::String name, double min, double max)
{
  ranges.push_back(rangeText("data", index, name) + " " +
                   DrelUtilities::doubleToString(min).toStdString() + " " +
                   DrelUtilities::doubleToString(max).toStdString());
  return true;
}

bool TestEditor::setParameterAutoDisplayRange(int index, juce::String name,
                                              DrelTypes::param_autorange_mode mode)
{
  ranges.push_back(rangeText("auto", index, name) + " " + std::to_string((int)mode));
  return true;
}

juce::String TestEditor::getParameterColumnNamesAsString()
{
  juce::StringArray parts;
  // A column named "-" shows its index instead: names x and - with indexes 0 and 3 give "x 3".
  for (int i = 0; i < paramNames.size(); ++i)
    parts.add(paramNames[i] == "-" ? juce::String(paramIndexes[i]) : paramNames[i]);
  return parts.joinIntoString(" ");
}

} // namespace rig
