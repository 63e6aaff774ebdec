// Numbers that the tables turn into text: a label column value shown as a
// marker's label and a number put into a label column read back exactly; the
// texts that are only shown (a point's label, a frame's title) keep every
// integer digit.
#include <cstdlib>
#include <string>

#include "fixture.h"
#include "keloeditor/interface/ikelo_events.h"
#include "keloeditor/interface/ikelo_scatterplot.h"
#include "keloeditor/interface/ikelo_tableviews.h"

using namespace ikelotest;

namespace {

struct NumberTexts : ContainerTest {
  _drelGuiInterfaceMarkers *markers = table<_drelGuiInterfaceMarkers>("markers");
  _drelGuiInterfaceMatrix *matrix = table<_drelGuiInterfaceMatrix>("matrix");
  _drel_guiInterfaceScatterplot *plot = table<_drel_guiInterfaceScatterplot>("scatterplot");
};

const double kValues[] = {-1234567.891, 0.30000000000000004, 1e-300, 1e300, 123456789};

} // namespace

// The label column holds floats: the label reads back to the float it shows,
// and set as the label again it leaves the value as it was.
TEST_F(NumberTexts, AMarkerLabelReadsBackToItsColumnValue)
{
  KeLoTrackSt *t = makeTrack({200, 1, 2, 0, true}, 2);
  add(t, "m");
  columns(0, {"label", "color"});
  for (double v : kValues) {
    const float stored = (float)v;
    t->mxData[0] = stored;
    double time, duration, offset, cue, cue2, color, active;
    char *label = nullptr;
    ASSERT_EQ(markers->get_by_index(t, &c, 0, &time, &duration, &offset, &cue, &cue2, &label,
                                    &color, &active, -1, -1, -1, -1, 0, -1, -1),
              0);
    ASSERT_NE(label, nullptr);
    const std::string text = label;
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), stored) << v << " shown as " << text;
    markers->set_label(t, &c, nullptr, 1, text.c_str(), 0);
    EXPECT_EQ(t->mxData[2], stored) << v << " set back from " << text;
  }
}

// A number put into the label column of the matrix view is kept as a label
// that reads back to the same double.
TEST_F(NumberTexts, ANumberInTheMatrixLabelColumnReadsBackExactly)
{
  KeLoTrackSt *t = makeTrack({200, 1, 2, KELO_NONNUM_LABEL, true}, 1);
  add(t, "labels");
  const int labelColumn = matrix->get_cols(t, &c) - 1;
  ASSERT_EQ(labelColumn, 3) << "time, two values, the label";
  for (double v : kValues) {
    matrix->set_float(t, &c, 0, labelColumn, v);
    t_symbol *s = keloTrack_getNonNumericSymbol(t, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::strtod(s->s_name, nullptr), v) << s->s_name;
  }
}

// The labels that are only shown: every integer digit, at most six
// significant digits.
TEST_F(NumberTexts, ShownLabelsKeepEveryIntegerDigit)
{
  const struct {
    double v;
    const char *point, *time;
  } cases[] = {
      // The point's label column holds a float, the frame's time a double.
      {-1234567.891, "-1234568", "-1234568"},
      {0.30000000000000004, "0.3", "0.3"},
      {123456789.25, "123456792", "123456789"},
      {0.000123456789, "0.000123457", "0.000123457"},
      {1e300, "inf", nullptr},
  };
  KeLoTrackSt *points = makeTrack({200, 1, 2}, 1);
  add(points, "points");
  KeLoTrackSt *frames = makeTrack({200, 1, 2, 0, true}, 1);
  add(frames, "frames");
  for (const auto &k : cases) {
    points->mxData[1] = (float)k.v;
    char *label = nullptr;
    double p[7];
    plot->get_label(points, &c, -1, 0, &label, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], 1,
                    -1, -1, -1, -1, -1, -1, -1);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label, k.point) << k.v;
    if (!k.time)
      continue;
    frames->timeTags[0] = k.v;
    char buffer[IKELO_TEXT_BUFFER_SIZE] = "x";
    char *title = buffer;
    void *view = nullptr;
    _drel_guiInterface *inner = nullptr;
    ASSERT_EQ(matrix->get_object(frames, &c, 0, 1, &view, &inner, &title), 1);
    EXPECT_EQ(std::string(buffer), "[vector 2 1] at time " + std::string(k.time) + " (index 0)");
    matrix->release_object(frames, &c, view);
  }
}
