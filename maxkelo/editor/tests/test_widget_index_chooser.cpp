// IndexChooser against a fake owner and a fake index listener: labels, hit
// tests, keys, derived colours, the "+" button, clicks, the delete cross and
// the summary and info views.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/container/index_chooser.h"
#include "rig/editor_rig.h"
#include "widgets/fake_owner.h"

namespace {

// Stands in for the part of the program that knows the indices. Queries are answered from public
// fields that a test may change at any moment, and each command is logged as a verb and an index,
// such as "delete 0", so a test can check both order and number of calls.
class Indices : public IndexChooserListener {
public:
  // The length of this array is the number of indices. An empty entry is legal: the chooser then
  // labels the tab with its one-based number.
  juce::StringArray names;
  // Read by the chooser as the selection and overwritten by currentIndexChanged, so a test sets it
  // before building a chooser when the start matters.
  int current = 0;
  // Direction of the container, not of the strip. Together with the side it decides which way the
  // strip runs.
  bool vertical = false;
  // Tests clear this after their set-up steps, so that only the calls of the step being checked
  // are compared.
  std::vector<std::string> calls;
  int layoutChanges = 0;
  int componentsMade = 0;

  // Stores the index besides logging it; otherwise getCurrentIndex would keep answering with the
  // old selection after a click or key.
  void currentIndexChanged(int i) override
  {
    calls.push_back("current " + std::to_string(i));
    current = i;
  }
  void indexCommandClicked(int i) override { calls.push_back("command " + std::to_string(i)); }
  void indexAltClicked(int i) override { calls.push_back("alt " + std::to_string(i)); }
  int getNumIndexes() override { return names.size(); }
  void deleteIndex(int i) override { calls.push_back("delete " + std::to_string(i)); }
  // Hands out a raw pointer and keeps none. The chooser must delete the component, which the shape
  // test checks.
  juce::Component *createChooserComponent() override
  {
    ++componentsMade;
    return new juce::Component();
  }
  // juce::StringArray gives an empty string for an index outside the array, so this needs no range
  // check.
  juce::String getIndexName(int i) override { return names[i]; }
  int getCurrentIndex() override { return current; }
  bool isVertical() override { return vertical; }
  void chooserLayoutChanged() override { ++layoutChanges; }
  // Writes null to all three outputs, so a caller never reads an uninitialised pointer.
  void getBuffersSummaryData(void **o, void **d, _drelGuiInterfaceBuffersSummary **t) override
  {
    *o = nullptr;
    *d = nullptr;
    *t = nullptr;
  }
  void getBuffersInfoData(void **o, void **d, _drelGuiInterfaceBuffersInfo **t) override
  {
    *o = nullptr;
    *d = nullptr;
    *t = nullptr;
  }
  bool isIndexEnabled(int) override { return true; }
};

// Listener of the fake owner, not of the indices. Its yes to appending is what the tests of the
// "+" button build on.
class IndexAppendingListener : public rig::RecordingListener {
public:
  bool canAppendNewIndex() override { return true; }
};

// Lives outside makeView because the count must last between calls. It also lasts between tests,
// so each test that uses it sets it to 0 first.
int viewsMade = 0;
// Serves as both the summary and the info factory, so viewsMade is the total for both kinds. The
// returned view belongs to the chooser.
juce::Component *makeView(void *, void *, void *, DrelContainer *, DrelEditorListener *)
{
  ++viewsMade;
  return new juce::Component();
}

// The choosers are locals of the test bodies and therefore die before the owner and the listeners
// they point to, which are members here.
class IndexChooserTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    rig::initJuce();
    owner.listener = &listener;
    // The empty middle name gives every test that uses these indices one tab with a number for its
    // label.
    indices.names = {"one", "", "three"};
  }

  // Builds a chooser on the fixture's owner and passes the height as the strip's thickness. That
  // fits a strip lying across; for one that runs down, the caller must call setSize again with the
  // width, as the 15 by 300 case does.
  std::unique_ptr<IndexChooser> make(IndexChooserListener *l, int w = 300, int h = 15)
  {
    std::unique_ptr<IndexChooser> c(createIndexChooser(&owner, l));
    c->setBounds(0, 0, w, h);
    c->setSize(h);
    return c;
  }

  widgettest::FakeOwner owner;
  IndexAppendingListener listener;
  Indices indices;
};

TEST_F(IndexChooserTest, WithoutAListenerThereAreNoIndices)
{
  auto c = make(nullptr);
  // Creating a chooser registers it with its owner as a container listener, also when it has no
  // index listener.
  EXPECT_EQ(owner.containerListeners.size(), 1);
  EXPECT_EQ(c->getNumIndexes(), 0);
  EXPECT_EQ(c->getCurrentIndex(), -1);
  EXPECT_EQ(c->getClickedIndex(5, 5), -1);
  // With no indices the keys still count as handled. Up leaves -1 and Down gives 0, so a result of
  // 0 does not prove that an index 0 exists.
  EXPECT_TRUE(c->keyPressed(rig::key(juce::KeyPress::upKey)));
  EXPECT_EQ(c->getCurrentIndex(), -1); // first of none
  EXPECT_TRUE(c->keyPressed(rig::key(juce::KeyPress::downKey)));
  EXPECT_EQ(c->getCurrentIndex(), 0); // last of none
  // A key the chooser has no use for returns false, which in JUCE lets the event go on to other
  // components.
  EXPECT_FALSE(c->keyPressed(rig::key('a')));
  c->mouseUp(rig::mouse(*c, 5, 5));
  c->setBuffersSummaryVisible(true); // no view to show: the container is not asked
  EXPECT_EQ(owner.count("setBuffersSummaryVisible"), 0);
  // The strip still draws its line and buttons.
  const juce::Image img = rig::render(*c);
  // Column 150 is checked in the first and the last of the 15 rows: the first is bare background,
  // the last is the line. White has brightness 1, so the line is the darker variant.
  EXPECT_EQ(img.getPixelAt(150, 0).getARGB(), juce::Colours::white.getARGB());
  EXPECT_EQ(img.getPixelAt(150, 14).getARGB(), juce::Colours::white.darker(0.3f).getARGB());
}

TEST_F(IndexChooserTest, AnEmptyNameShowsItsNumber)
{
  auto c = make(&indices);
  EXPECT_EQ(c->getNumIndexes(), 3);
  EXPECT_EQ(c->getLabel(0), "one");
  EXPECT_EQ(c->getLabel(1), "2");
  const juce::Font f = c->getChooserFont();
  // Widths are measured with the chooser's own font, so the expected positions hold whatever font
  // the platform supplies.
  const int l0 = f.getStringWidth("one"), l1 = f.getStringWidth("2"),
            l2 = f.getStringWidth("three");
  // A lead of 2 plus text width and 6 for each tab. With widths 18, 6 and 25 that makes 2 + 24 +
  // 12 + 31 = 69.
  EXPECT_EQ(c->getButtonsLength(), 2 + l0 + 6 + l1 + 6 + l2 + 6);
  // Spans from 2, each [b, b + L + 4], the next L + 6 later.
  const struct {
    int x, index;
  } cases[] = {{1, -1},
               {2, 0},
               {2 + l0 + 4, 0},
               {2 + l0 + 5, -1},
               {2 + l0 + 6, 1},
               {2 + l0 + 6 + l1 + 4, 1},
               {2 + l0 + 6 + l1 + 6, 2},
               {2 + l0 + 6 + l1 + 6 + l2 + 4, 2},
               {2 + l0 + 6 + l1 + 6 + l2 + 5, -1}};
  for (const auto &k : cases)
    EXPECT_EQ(c->getClickedIndex(k.x, 7), k.index) << k.x;
}

TEST_F(IndexChooserTest, SideStripsHitAlongTheirRun)
{
  // A left chooser of a horizontal container runs down from y = 1.
  auto down = make(&indices, 15, 300);
  // Needed because make passed the height, 300, as the thickness.
  down->setSize(15); // the strip's thickness
  down->setPosition(DrelTypes::position_left);
  int l0 = down->getChooserFont().getStringWidth("one");
  // The run starts at 1 here, not at 2 as on a top strip. With a width of 18, tab 0 covers y from
  // 1 to 23 and tab 1 begins at 25.
  EXPECT_EQ(down->getClickedIndex(7, 0), -1);
  EXPECT_EQ(down->getClickedIndex(7, 1), 0);
  EXPECT_EQ(down->getClickedIndex(7, 1 + l0 + 4), 0);
  EXPECT_EQ(down->getClickedIndex(7, 1 + l0 + 6), 1);
  // The summary button sits at the far end of the run, with a side of two thirds of the font
  // height. A height of 12 gives 8, so its top is at 300 - 8 - 5 = 287.
  EXPECT_EQ(down->getSummaryButtonBounds().getY(),
            300 - (int)(down->getChooserFont().getHeight() * 2 / 3) - 5);
  // A right chooser of a vertical container runs from its right end leftwards.
  indices.vertical = true;
  auto back = make(&indices, 300, 15);
  back->setPosition(DrelTypes::position_right);
  const int e = 300 - 1;
  l0 = back->getChooserFont().getStringWidth("one");
  // Distances count back from 299. With a width of 18, x = 298 misses, 297 down to 275 is tab 0,
  // and 273 is already tab 1.
  EXPECT_EQ(back->getClickedIndex(e - 1, 7), -1);
  EXPECT_EQ(back->getClickedIndex(e - 2, 7), 0);
  EXPECT_EQ(back->getClickedIndex(e - l0 - 6, 7), 0);
  EXPECT_EQ(back->getClickedIndex(e - l0 - 8, 7), 1);
  // As the tabs start at the right, the two buttons move to the left end, summary first and info
  // one pixel after it.
  EXPECT_EQ(back->getSummaryButtonBounds().getX(), 1);
  EXPECT_EQ(back->getInfoButtonBounds().getX(), back->getSummaryButtonBounds().getRight() + 1);
}

TEST_F(IndexChooserTest, PictureOfATopStrip)
{
  // Set before the chooser is made, so that tab 1 is drawn as the current one.
  indices.current = 1;
  auto c = make(&indices);
  const juce::Image img = widgettest::picture(*c, "index_chooser_top.png");
  const int L0 = c->getChooserFont().getStringWidth("one");
  // One pixel before the hit span of the same tab, since the outline is drawn there. With a width
  // of 18 the outline is at 25 and clicks count from 26.
  const int c1 = 1 + L0 + 6; // start of the current tab
  // The current tab is filled with the highlight and outlined in black; an ordinary tab keeps the
  // background and gets the frame colour.
  EXPECT_EQ(img.getPixelAt(c1 + 1, 2).getARGB(), c->getHighlightColour().getARGB());
  EXPECT_EQ(img.getPixelAt(c1, 5).getARGB(), juce::Colours::black.getARGB());
  EXPECT_EQ(img.getPixelAt(3, 2).getARGB(), juce::Colours::white.getARGB());
  EXPECT_EQ(img.getPixelAt(1, 5).getARGB(), c->getFrameColour().getARGB());
  // The strip line along the bottom, and the summary button with its lines.
  EXPECT_EQ(img.getPixelAt(250, 14).getARGB(), c->getFrameColour().getARGB());
  // The button's left edge is sampled at mid height. It is a shade darker than the strip's own
  // line.
  const juce::Rectangle<int> s = c->getSummaryButtonBounds();
  EXPECT_EQ(img.getPixelAt(s.getX(), s.getCentreY()).getARGB(),
            c->getFrameColour().darker(0.2f).getARGB());
}

TEST_F(IndexChooserTest, KeysFollowTheSide)
{
  // Keys along the run step by one, those across it jump to an end. From index 1 of three both
  // land on the same tab, so the row from 0 to 2 is the one that tells a jump from a step. The
  // last row shows that a step stops at the end and does not wrap.
  const struct {
    DrelTypes::position_type side;
    bool vertical;
    int key, from, to;
  } cases[] = {
      {DrelTypes::position_top, false, juce::KeyPress::rightKey, 1, 2},
      {DrelTypes::position_top, false, juce::KeyPress::leftKey, 1, 0},
      {DrelTypes::position_bottom, false, juce::KeyPress::upKey, 1, 0},
      {DrelTypes::position_bottom, false, juce::KeyPress::downKey, 1, 2},
      {DrelTypes::position_left, false, juce::KeyPress::leftKey, 1, 0},
      {DrelTypes::position_left, false, juce::KeyPress::downKey, 1, 2},
      {DrelTypes::position_top, true, juce::KeyPress::upKey, 1, 0},
      {DrelTypes::position_top, true, juce::KeyPress::rightKey, 1, 2},
      {DrelTypes::position_right, true, juce::KeyPress::leftKey, 1, 2},
      {DrelTypes::position_right, true, juce::KeyPress::rightKey, 1, 0},
      {DrelTypes::position_right, true, juce::KeyPress::downKey, 0, 2},
      {DrelTypes::position_top, false, juce::KeyPress::rightKey, 2, 2},
  };
  for (const auto &k : cases) {
    indices.vertical = k.vertical;
    indices.current = k.from;
    // A new chooser for each row, made after the fields are set, keeps one case from affecting the
    // next.
    auto c = make(&indices);
    c->setPosition(k.side);
    indices.calls.clear();
    EXPECT_TRUE(c->keyPressed(rig::key(k.key)));
    EXPECT_EQ(c->getCurrentIndex(), k.to) << k.side << " " << k.vertical << " " << k.key;
    // One call is expected even where the index stays at 2: the listener is told of the key's
    // result, not only of a change. The assertion also guards the access to calls[0].
    ASSERT_EQ(indices.calls.size(), 1u);
    EXPECT_EQ(indices.calls[0], "current " + std::to_string(k.to));
  }
}

TEST_F(IndexChooserTest, FrameAndHighlightComeFromTheBackground)
{
  auto c = make(&indices);
  // The greys lie on and just below the limit: 0x99 is 153 / 255 = 0.6 and 0x90 is about 0.56.
  const struct {
    juce::Colour bg;
  } cases[] = {{juce::Colours::white}, {juce::Colour(0xff999999)}, {juce::Colours::darkblue},
               {juce::Colours::black}, {juce::Colours::yellow},    {juce::Colour(0xff909090)}};
  for (const auto &k : cases) {
    c->setIndexChooserBackgroundColor(k.bg);
    const float b = k.bg.getBrightness();
    // The comparison is strict, so a brightness of exactly 0.6 takes the brighter branch.
    EXPECT_EQ(c->getFrameColour(), b > 0.6f ? k.bg.darker(0.3f) : k.bg.brighter(0.6f))
        << k.bg.toDisplayString(true);
  }
  c->setIndexChooserBackgroundColor(juce::Colour(0xff999999)); // brightness 0.6: brighter
  EXPECT_EQ(c->getFrameColour(), juce::Colour(0xff999999).brighter(0.6f));
  c->setIndexChooserBackgroundColor(juce::Colours::white);
  EXPECT_EQ(c->getHighlightColour(), juce::Colours::white.darker(0.6f));
  c->setIndexChooserBackgroundColor(juce::Colours::yellow); // hue 1/6, bright
  EXPECT_EQ(c->getHighlightColour(), juce::Colours::yellow.darker(0.6f));
  c->setIndexChooserBackgroundColor(juce::Colours::red); // hue 0, saturated
  // Red is as bright and as saturated as yellow, yet its highlight goes the other way. Hue
  // therefore counts here, whereas the frame colour depends on brightness alone.
  EXPECT_EQ(c->getHighlightColour(), juce::Colours::red.brighter(0.6f));
}

TEST_F(IndexChooserTest, AddButtonGoesBeforeItWouldOverlapTheButtons)
{
  auto c = make(&indices, 300, 15);
  juce::TextButton *add = c->getAddIndexButton();
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->isVisible());
  EXPECT_EQ(add->getBounds(), c->getAddButtonBounds());
  EXPECT_EQ(c->getAddButtonBounds().getX(), c->getButtonsLength() + 2);
  EXPECT_FALSE(c->getAddButtonBounds().intersects(c->getInfoButtonBounds()));
  // Calls the button callback directly, so no real click or message loop is needed.
  c->buttonClicked(add);
  EXPECT_EQ(owner.count("appendNewIndex"), 1);
  // Shrink until the button would touch the info button.
  int w = 300;
  // Narrows the strip one pixel at a time and leaves w at the first width that hides the button.
  // The limit of 20 ends the loop if it never hides, and the next check then fails.
  while (w > 20 && add->isVisible())
    c->setBounds(0, 0, --w, 15);
  EXPECT_FALSE(add->isVisible());
  EXPECT_TRUE(c->getAddButtonBounds().intersects(c->getInfoButtonBounds()) ||
              c->getAddButtonBounds().intersects(c->getSummaryButtonBounds()));
  // One pixel more must bring the button back, so showing and hiding share a single threshold.
  c->setBounds(0, 0, w + 1, 15);
  EXPECT_TRUE(add->isVisible());
}

TEST_F(IndexChooserTest, ClicksOnTabs)
{
  auto c = make(&indices);
  // The total length includes 6 after the last label, so this lands on the end of the text, 4
  // pixels inside the tab's hit span.
  const int x2 = c->getButtonsLength() - 6; // inside the last tab
  c->mouseDown(rig::mouse(*c, (float)x2, 7));
  c->mouseUp(rig::mouse(*c, (float)x2, 7));
  EXPECT_EQ(indices.calls.back(), "current 2");
  // The release alone decides, and its modifiers choose the callback. A command or alt click is
  // reported without selecting the tab.
  c->mouseUp(rig::mouse(*c, 3, 7, rig::modCommand));
  EXPECT_EQ(indices.calls.back(), "command 0");
  c->mouseUp(rig::mouse(*c, 3, 7, rig::modAlt));
  EXPECT_EQ(indices.calls.back(), "alt 0");
  const size_t n = indices.calls.size();
  // Command and alt together belong to the delete cross, so a release with both that has no cross
  // under it must not call the listener.
  c->mouseUp(rig::mouse(*c, 3, 7, rig::modAlt | rig::modCommand));
  EXPECT_EQ(indices.calls.size(), n);
}

TEST_F(IndexChooserTest, DeleteCrossOverATab)
{
  auto c = make(&indices, 300, 15);
  c->mouseMove(rig::mouse(*c, 5, 7, rig::modAlt | rig::modCommand));
  ASSERT_TRUE(c->isDeleteButtonShown());
  EXPECT_EQ(c->getDeleteIndex(), 0);
  const int L = c->getChooserFont().getStringWidth("one");
  const int side = juce::jmin(L + 4, 8); // (15 / 3) * 2 = 10 is above 8... but min with c
  const juce::Rectangle<int> r = c->getDeleteButtonBounds();
  // The side is (15 / 3) * 2 = 10 unless the tab is narrower. With a text width of 18 the cross is
  // 10 wide, at x = 2 + (22 - 10) / 2 = 8 and y = 5 / 2 + 1 = 3 in integer division.
  EXPECT_EQ(r.getWidth(), juce::jmin(L + 4, 10));
  EXPECT_EQ(r.getX(), 2 + (L + 4 - r.getWidth()) / 2);
  EXPECT_EQ(r.getY(), (15 - r.getWidth()) / 2 + 1);
  juce::ignoreUnused(side);
  EXPECT_EQ(c->getDeleteIndexButton()->getBounds(), r);
  EXPECT_GE(indices.layoutChanges, 1);
  // Releasing a key while moving hides it.
  c->mouseMove(rig::mouse(*c, 5, 7, rig::modCommand));
  EXPECT_FALSE(c->isDeleteButtonShown());
  EXPECT_EQ(c->getDeleteIndex(), -1);
  // A press on it deletes that index at once, and the release selects nothing.
  c->mouseMove(rig::mouse(*c, 5, 7, rig::modAlt | rig::modCommand));
  indices.calls.clear();
  c->mouseDown(
      rig::mouse(*c, (float)r.getCentreX(), (float)r.getCentreY(), rig::modAlt | rig::modCommand));
  // This point lies over tab 0 and has no modifiers, so by itself the release would select that
  // tab. The press must have used up the click.
  c->mouseUp(rig::mouse(*c, (float)r.getCentreX(), (float)r.getCentreY()));
  ASSERT_EQ(indices.calls.size(), 1u);
  EXPECT_EQ(indices.calls[0], "delete 0");
  EXPECT_FALSE(c->isDeleteButtonShown());
}

TEST_F(IndexChooserTest, SummaryAndInfoViewsAreOwnedAndExclusive)
{
  viewsMade = 0;
  IndexChooser::summaryViewFactory = makeView;
  IndexChooser::infoViewFactory = makeView;
  // Becomes null when its component is deleted. It is declared outside the block so that it can
  // still be read after the chooser is gone.
  juce::Component::SafePointer<juce::Component> summary;
  {
    auto c = make(&indices);
    const juce::Point<int> s = c->getSummaryButtonBounds().getCentre();
    const juce::Point<int> i = c->getInfoButtonBounds().getCentre();
    c->mouseUp(rig::mouse(*c, (float)s.x, (float)s.y));
    EXPECT_TRUE(c->isSummaryVisible());
    EXPECT_EQ(owner.count("setBuffersSummaryVisible 1"), 1);
    summary = c->getBuffersSummary();
    // Giving the view a parent here makes the later deletion happen while it is still a child.
    owner.addAndMakeVisible(summary.getComponent()); // shown by the container
    c->mouseUp(rig::mouse(*c, (float)i.x, (float)i.y));
    EXPECT_FALSE(c->isSummaryVisible());
    EXPECT_TRUE(c->isInfoVisible());
    EXPECT_EQ(owner.count("setBuffersSummaryVisible 0"), 1);
    EXPECT_EQ(owner.count("setBuffersInfoVisible 1"), 1);
    // The third click shows the summary again with the component made by the first, so the count
    // of views stays at 2.
    c->mouseUp(rig::mouse(*c, (float)s.x, (float)s.y));
    EXPECT_EQ(owner.count("setBuffersInfoVisible 0"), 1);
    EXPECT_EQ(viewsMade, 2); // each made once
    EXPECT_TRUE(summary != nullptr);
  }
  // Deleting the chooser deletes its views, also one still shown.
  EXPECT_TRUE(summary == nullptr);
  // A JUCE component leaves its parent when it is destroyed, so the owner is left with no stale
  // child.
  EXPECT_EQ(owner.getNumChildComponents(), 0);
  // The factories are static and would carry over into later tests if they were not reset.
  IndexChooser::summaryViewFactory = nullptr;
  IndexChooser::infoViewFactory = nullptr;
}

TEST_F(IndexChooserTest, ViewsOutliveTheOwnerThatShowsThem)
{
  // The owner goes first while it shows both views; the chooser then
  // deletes them once, touching nothing of the owner.
  viewsMade = 0;
  IndexChooser::summaryViewFactory = makeView;
  IndexChooser::infoViewFactory = makeView;
  juce::Component::SafePointer<juce::Component> summary, info;
  auto shower = std::make_unique<widgettest::FakeOwner>();
  shower->listener = &listener;
  // Created directly because make would tie the chooser to the fixture's owner, and this owner has
  // to die first.
  std::unique_ptr<IndexChooser> c(createIndexChooser(shower.get(), &indices));
  c->setBounds(0, 0, 300, 15);
  summary = c->getBuffersSummary();
  info = c->getBuffersInfo();
  ASSERT_NE(summary.getComponent(), nullptr);
  ASSERT_NE(info.getComponent(), nullptr);
  shower->addAndMakeVisible(summary.getComponent());
  shower->addAndMakeVisible(info.getComponent());
  // JUCE detaches the children of a dying component but does not delete them, so both views
  // survive without a parent.
  shower.reset();
  EXPECT_EQ(summary->getParentComponent(), nullptr);
  EXPECT_EQ(c->getBuffersSummary(), summary.getComponent()); // not made again
  c.reset();
  EXPECT_TRUE(summary == nullptr);
  EXPECT_TRUE(info == nullptr);
  EXPECT_EQ(viewsMade, 2);
  IndexChooser::summaryViewFactory = nullptr;
  IndexChooser::infoViewFactory = nullptr;
}

TEST_F(IndexChooserTest, ShapeComponentIsMadeOnceFillsTheChooserAndIsDeleted)
{
  juce::Component::SafePointer<juce::Component> shape;
  {
    auto c = make(&indices, 300, 15);
    c->setShape(DrelTypes::indexchooser_component);
    ASSERT_EQ(indices.componentsMade, 1);
    ASSERT_GT(c->getNumChildComponents(), 0);
    // The chooser has other children too, so the shape is recognised by its bounds, which equal
    // the whole strip.
    for (int i = 0; i < c->getNumChildComponents(); ++i)
      if (c->getChildComponent(i)->getBounds() == c->getLocalBounds())
        shape = c->getChildComponent(i);
    ASSERT_TRUE(shape != nullptr);
    EXPECT_TRUE(shape->isVisible());
    c->setShape(DrelTypes::indexchooser_tabs);
    // Changing the shape only detaches the component. The chooser keeps it for the next switch
    // back, so the listener is asked once.
    EXPECT_EQ(shape->getParentComponent(), nullptr);
    c->setShape(DrelTypes::indexchooser_component);
    EXPECT_EQ(indices.componentsMade, 1); // reused
    EXPECT_EQ(shape->getParentComponent(), c.get());
  }
  EXPECT_TRUE(shape == nullptr);
  // Without a listener there is nothing to show.
  auto bare = make(nullptr);
  // Taken before the switch, because the strip may have buttons of its own as children.
  const int children = bare->getNumChildComponents();
  bare->setShape(DrelTypes::indexchooser_component);
  EXPECT_EQ(bare->getNumChildComponents(), children);
}

TEST_F(IndexChooserTest, DraggingScrollsOnlyAnOverflowingStrip)
{
  for (int i = 0; i < 30; ++i)
    indices.names.add("index " + juce::String(i));
  auto c = make(&indices, 200, 15);
  EXPECT_TRUE(c->isOverflowing());
  c->mouseDown(rig::mouse(*c, 50, 7));
  // The offset is the distance from the press: 20 - 50 = -30.
  c->mouseDrag(rig::mouse(*c, 20, 7, rig::modLeft, 1, 50, 7, true));
  EXPECT_EQ(c->getScrollOffset(), -30);
  // This would give +150, but the strip never scrolls past its start, so it is held at 0.
  c->mouseDrag(rig::mouse(*c, 200, 7, rig::modLeft, 1, 50, 7, true));
  EXPECT_EQ(c->getScrollOffset(), 0);
  c->mouseDrag(rig::mouse(*c, -5000, 7, rig::modLeft, 1, 50, 7, true));
  const int A = c->getAddIndexButton()->getWidth();
  const int thick = c->getSummaryButtonBounds().getWidth();
  // The lower limit brings the end of the content to the strip's end. With 1200 of tabs, buttons
  // of 8 and a "+" of 8, that is -(1200 + 16 + 8 + 9 - 200) = -1033.
  EXPECT_EQ(c->getScrollOffset(), -(c->getButtonsLength() + 2 * thick + A + 9 - 200));
  // Returning to the press point gives 0 again, so the overshoot of the previous drag was not
  // accumulated.
  c->mouseDrag(rig::mouse(*c, 50, 7, rig::modLeft, 1, 50, 7, true));
  indices.calls.clear();
  c->mouseUp(rig::mouse(*c, 50, 7));
  EXPECT_TRUE(indices.calls.empty()); // a drag selects nothing
  EXPECT_EQ(c->getScrollOffset(), 0);
  // The last index is scrolled into view: its end at the room's end.
  c->selectLastIndex();
  const int end = c->getButtonsLength() - 2;
  // Only the room before the two buttons counts. With 1200 of tabs and buttons of 8, the tab ends
  // at 1198, the room at 180, and the offset is -1018.
  EXPECT_EQ(c->getScrollOffset(), 200 - 2 * thick - 4 - end);
  // Then the first: its start at the strip's start.
  c->selectFirstIndex();
  EXPECT_EQ(c->getScrollOffset(), 0);
}

} // namespace
