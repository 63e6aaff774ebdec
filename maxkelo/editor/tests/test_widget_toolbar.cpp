// EditorToolbar and EditorTooltip: row geometry, hit cells, tooltips,
// clicks on tools and interfaces, row drags and the highlighted cells.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/container/editor_toolbar.h"
#include "keloeditor/interface/ikelo_tables.h"
#include "rig/editor_rig.h"
#include "widgets/fake_owner.h"

namespace {

// Checks a toolbar made by createEditorToolbar against a fake owner and a fake editor, by sending
// it hand-made mouse events and reading back its state, its tooltip and its rendered pixels. A
// static interface table names the current interface and lists three possible ones, which the bar
// shows as cells after its eight tools, or alone when it is made without tools. The fixture hands
// the editor to the owner before a bar is created, and tests that need another orientation or a
// collapsed bar set that on the owner before they call make.
int threeInterfaces(void *, void *, int *count, const char **names, const char **kinds)
{
  static const char *const list[] = {"wave", "multiwave", "matrix"};
  for (const char *n : list) {
    // Entries are appended at *count, so the caller must have set it, and both arrays need room
    // for three more. The name also serves as the kind.
    names[*count] = n;
    kinds[*count] = n;
    ++*count;
  }
  return *count;
}

_drel_guiInterface waveTable()
{
  // A copy by value: the changes below leave the base editor's table as it was, and fields not set
  // here keep its values.
  _drel_guiInterface t = rig::TestEditor::table;
  t.interface_name = "wave";
  t.get_possible_interfaces = threeInterfaces;
  return t;
}

// Overrides getInterface so that the bar finds "wave" as the current interface and the three names
// as the choices. The table is static, so all instances return the same one.
class WaveLikeEditor : public rig::TestEditor {
public:
  using rig::TestEditor::TestEditor;
  _drel_guiInterface *getInterface() override { return &waveTableInstance; }
  static _drel_guiInterface waveTableInstance;
};
_drel_guiInterface WaveLikeEditor::waveTableInstance = waveTable();

class ToolbarTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    rig::initJuce();
    owner.listener = &listener;
    owner.setBounds(0, 0, 400, 300);
    editor = std::make_unique<WaveLikeEditor>(&editorObject, nullptr, &listener, &container);
    // A plain pointer: the fixture keeps ownership. It is set before a bar is made, since the
    // tests expect interface cells right after make.
    owner.currentEditor = editor.get();
  }

  std::unique_ptr<EditorToolbar> make(int w, int h, bool tools = true)
  {
    std::unique_ptr<EditorToolbar> bar(createEditorToolbar(&owner, tools));
    // Takes no ownership of a component passed by pointer; the returned unique_ptr deletes the bar
    // at the end of the test, while the owner still exists.
    owner.addAndMakeVisible(bar.get());
    // Tooltip bounds are in the owner's coordinates, so the expected values in the tests include
    // this offset of 10 and 20.
    bar->setBounds(10, 20, w, h);
    return bar;
  }

  int editorObject = 0;
  rig::FakeContainer container;
  rig::RecordingListener listener;
  widgettest::FakeOwner owner;
  // Declared last and so destroyed first, while the container and listener it was given still
  // exist.
  std::unique_ptr<WaveLikeEditor> editor;
};

TEST_F(ToolbarTest, RowLengthAndOverflow)
{
  auto bar = make(176, 20);
  EXPECT_EQ(owner.containerListeners.size(), 1);
  EXPECT_EQ(bar->getInterfaceCount(), 3);
  EXPECT_EQ(bar->getCurrentInterface(), "wave");
  // 160 - 35 + 45 + 6 = 176, with 15 pixels for each interface. A width of 176 just holds the row;
  // one pixel less overflows.
  EXPECT_EQ(bar->getRowLength(), 8 * 20 - 35 + 3 * 15 + 6);
  EXPECT_FALSE(bar->isOverflowing());
  bar->setBounds(10, 20, 175, 20);
  EXPECT_TRUE(bar->isOverflowing());
  // A press lets the row be dragged, within its excess and 8 pixels.
  bar->mouseDown(rig::mouse(*bar, 100, 10, rig::modLeft | rig::modCommand));
  EXPECT_TRUE(bar->isScrollDragEnabled());
  bar->mouseDrag(rig::mouse(*bar, 95, 10, rig::modLeft, 1, 100, 10, true));
  EXPECT_EQ(bar->getScrollOffset(), -5);
  // The excess is 176 - 175 = 1, which with the 8 pixels makes 9, so a drag of -50 stops at -9. A
  // drag to the right of the press stops at 0.
  bar->mouseDrag(rig::mouse(*bar, 50, 10, rig::modLeft, 1, 100, 10, true));
  EXPECT_EQ(bar->getScrollOffset(), -9);
  bar->mouseDrag(rig::mouse(*bar, 150, 10, rig::modLeft, 1, 100, 10, true));
  EXPECT_EQ(bar->getScrollOffset(), 0);
  // Leaves the offset at 96 - 100 = -4, which the release keeps; the next drag, by -1, therefore
  // ends at -5.
  bar->mouseDrag(rig::mouse(*bar, 96, 10, rig::modLeft, 1, 100, 10, true));
  bar->mouseUp(rig::mouse(*bar, 96, 10));
  EXPECT_FALSE(bar->isScrollDragEnabled());
  // The next drag starts from the kept offset.
  bar->mouseDown(rig::mouse(*bar, 100, 10, rig::modLeft | rig::modCommand));
  bar->mouseDrag(rig::mouse(*bar, 99, 10, rig::modLeft, 1, 100, 10, true));
  EXPECT_EQ(bar->getScrollOffset(), -5);
  bar->mouseUp(rig::mouse(*bar, 99, 10));
  // 300 pixels hold the row of 176, so the same press starts no drag.
  auto wide = make(300, 20);
  wide->mouseDown(rig::mouse(*wide, 100, 10, rig::modLeft | rig::modCommand));
  EXPECT_FALSE(wide->isScrollDragEnabled());
}

TEST_F(ToolbarTest, CellsUnderThePointer)
{
  auto bar = make(300, 20);
  // Tool cells start at 3 + i * 15, so cell 1 begins at 18, and the margin before cell 0 counts as
  // part of it. Interfaces are numbered on from 8 after a gap; the last one ends at 176, the row
  // length.
  const struct {
    int x, cell;
  } cases[] = {{0, 0},   {17, 0},  {18, 1},  {107, 6},  {122, 7},  {123, -1}, {131, -1},
               {132, 8}, {145, 8}, {146, 9}, {161, 10}, {176, 10}, {177, -1}, {290, -1}};
  for (const auto &c : cases)
    EXPECT_EQ(bar->getImageSelectedIndex(c.x, 10), c.cell) << c.x;
  // Without tools the interfaces are numbered from 0, so index 1 is "multiwave" here but "draw" in
  // a bar with tools. The row covers 10 to 54, three cells of 15.
  auto noTools = make(300, 20, false);
  EXPECT_EQ(noTools->getImageSelectedIndex(9, 10), -1);
  EXPECT_EQ(noTools->getImageSelectedIndex(10, 10), 0);
  EXPECT_EQ(noTools->getImageSelectedIndex(25, 10), 1);
  EXPECT_EQ(noTools->getImageSelectedIndex(53, 10), 2);
  EXPECT_EQ(noTools->getImageSelectedIndex(54, 10), 2);
  EXPECT_EQ(noTools->getImageSelectedIndex(55, 10), -1);
  EXPECT_EQ(noTools->getTooltip(1), "multiwave");
}

TEST_F(ToolbarTest, HoverShowsTheCellNameBesideTheBar)
{
  auto bar = make(300, 20);
  bar->mouseEnter(rig::mouse(*bar, 5, 10));
  EXPECT_TRUE(bar->isMouseInside());
  // 3 + 75 + 2 = 80, two pixels into cell 5.
  bar->mouseMove(rig::mouse(*bar, 3 + 5 * 15 + 2, 10));
  EXPECT_EQ(bar->getHoveredIndex(), 5);
  EXPECT_EQ(bar->getTooltip(), "cursor");
  EditorTooltip *tip = bar->getTooltipComponent();
  ASSERT_EQ(tip->getParentComponent(), &owner);
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->text, "cursor");
  // Measured with the tooltip's own font, so the expected bounds hold for whatever typeface is
  // installed.
  const int w = tip->font.getStringWidth("cursor"), h = (int)tip->font.getHeight();
  // At the top of a horizontal container: below the bar, centred on the cell.
  EXPECT_EQ(tip->getBounds(),
            juce::Rectangle<int>(10 + 5 * 15 - (w - 20 + 6) / 2 + 3, 20 + 20 + 2, w + 4, h + 2));
  // 135 and 136 both lie in cell 8: the flag is set when the hovered cell changes and is clear
  // after a move within the same cell.
  bar->mouseMove(rig::mouse(*bar, 135, 10));
  EXPECT_EQ(bar->getTooltip(), "wave");
  EXPECT_TRUE(bar->repaintFlag);
  bar->mouseMove(rig::mouse(*bar, 136, 10));
  EXPECT_FALSE(bar->repaintFlag);
  bar->mouseExit(rig::mouse(*bar, 150, 40));
  EXPECT_FALSE(tip->isVisible());
  EXPECT_EQ(bar->getHoveredIndex(), -1);
  // Indices 0 to 7 are the tools, 8 to 10 the interfaces in the order threeInterfaces lists them.
  const std::vector<std::string> names = {"edit",       "draw",      "select", "lasso",
                                          "scrollzoom", "cursor",    "region", "lock",
                                          "wave",       "multiwave", "matrix", ""};
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(bar->getTooltip((int)i), juce::String(names[i])) << i;
}

TEST_F(ToolbarTest, AVerticalContainersSideBarRunsFromTheRight)
{
  owner.vertical = true;
  owner.toolbarPosition = DrelTypes::position_left;
  auto bar = make(300, 20);
  // Positions are mirrored: 290 is 10 from the right edge, in cell 0, and 270 is 30 from it, in
  // cell 1.
  EXPECT_EQ(bar->getImageSelectedIndex(290, 10), 0);
  EXPECT_EQ(bar->getImageSelectedIndex(270, 10), 1);
  EXPECT_EQ(bar->getCellBounds(0), juce::Rectangle<int>(300 - 3 - 14, 3, 14, 14));
  bar->mouseEnter(rig::mouse(*bar, 290, 10));
  bar->mouseMove(rig::mouse(*bar, 290, 10));
  EditorTooltip *tip = bar->getTooltipComponent();
  EXPECT_TRUE(tip->vertical);
  const int w = tip->font.getStringWidth("edit"), h = (int)tip->font.getHeight();
  // The text is turned, so the two sizes swap: the font height gives the width and the string
  // width gives the height.
  EXPECT_EQ(tip->getBounds(),
            juce::Rectangle<int>(-15 + 8 + 300 + (20 - h - 6) / 2 - 11, 20 + 20 + 1, h + 2, w + 4));
  const juce::Image img = rig::render(*tip);
  int ink = 0;
  for (int x = 0; x < img.getWidth(); ++x)
    for (int y = 0; y < img.getHeight(); ++y)
      ink += img.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
  EXPECT_GT(ink, 5); // white text on black
}

TEST_F(ToolbarTest, CollapsingBarFollowsTheMouse)
{
  owner.toolbarVisible = DrelTypes::toolbar_collapsing;
  owner.toolbarCollapsed = true;
  auto bar = make(300, 20);
  // The bar acts through the owner's collapsed flag, which the fake merely stores: entering clears
  // it, and leaving at y = 40, below the 20 pixel bar, sets it again.
  bar->mouseEnter(rig::mouse(*bar, 5, 10));
  EXPECT_FALSE(owner.toolbarCollapsed);
  EXPECT_TRUE(bar->repaintFlag);
  bar->mouseExit(rig::mouse(*bar, 5, 40));
  EXPECT_TRUE(owner.toolbarCollapsed);
}

TEST_F(ToolbarTest, ClicksPickToolsAndInterfaces)
{
  auto bar = make(300, 20);
  bar->mouseDown(rig::mouse(*bar, 3 + 2 * 15 + 4, 10));
  EXPECT_EQ(owner.count("setTool 2"), 1);
  EXPECT_EQ(listener.count("outputProperty -1 tool"), 1);
  // A press with the command modifier belongs to row dragging and picks no tool, even in a bar too
  // wide to be dragged, so the count stays at 1.
  bar->mouseDown(rig::mouse(*bar, 3 + 2 * 15 + 4, 10, rig::modLeft | rig::modCommand));
  EXPECT_EQ(owner.count("setTool"), 1);
  // The shown interface: nothing; another: the owner is asked to change it.
  bar->mouseDown(rig::mouse(*bar, 135, 10));
  EXPECT_EQ(listener.count("changeEditorInterface"), 0);
  // 150 lies in cell 9. The recorded text has the requested interface first, then the one now
  // shown.
  bar->mouseDown(rig::mouse(*bar, 150, 10));
  EXPECT_EQ(listener.count("changeEditorInterface multiwave wave"), 1);
  // No editor any more: no interface cells.
  owner.currentEditor = nullptr;
  // The fake owner notifies no listeners itself, so the test has to tell the bar after clearing
  // the editor.
  bar->containerChanged(false);
  EXPECT_EQ(bar->getInterfaceCount(), 0);
  EXPECT_EQ(bar->getImageSelectedIndex(135, 10), -1);
}

TEST_F(ToolbarTest, InterfaceImages)
{
  // The numbers are the interface_name values the fake receives, cast to int. Some names share an
  // image: fvec with matrix, buffer_multiwave with multiwave.
  const struct {
    const char *name;
    int image;
  } cases[] = {{"multibpf", 4},  {"bpf", 0},         {"markers", 2},  {"matrix", 3},
               {"multiwave", 5}, {"score", 8},       {"sonogram", 9}, {"pixels", 6},
               {"traces", 12},   {"wave", 13},       {"summary", 11}, {"spline", 10},
               {"info", 1},      {"scatterplot", 7}, {"fvec", 3},     {"buffer_multiwave", 5}};
  auto bar = make(300, 20);
  for (const auto &c : cases) {
    // Emptied for each name, so that the size check sees one request whatever was asked before.
    owner.interfaceImagesAsked.clear();
    bar->getImageForInterface(c.name);
    ASSERT_EQ(owner.interfaceImagesAsked.size(), 1u);
    EXPECT_EQ(owner.interfaceImagesAsked[0], c.image) << c.name;
  }
}

TEST_F(ToolbarTest, CurrentToolAndInterfaceCellsAreFilledWhite)
{
  owner.background = juce::Colours::black;
  owner.currentTool = DrelTypes::tool_lasso;
  auto bar = make(300, 20);
  bar->setToolbarBackgroundColor(juce::Colours::black);
  // The fake's tool and interface images are left empty, so the levels read at the cell centres
  // come from the background and the fill, not from icons.
  const juce::Image img = widgettest::picture(*bar, "toolbar.png");
  // Cell centres: tools at 3 + i * 15 + 7, interfaces at 131 + i * 15 + 7.
  const auto grey = [&img](int x, int y) {
    const juce::Colour c = img.getPixelAt(x, y);
    EXPECT_EQ(c.getRed(), c.getGreen());
    EXPECT_EQ(c.getRed(), c.getBlue());
    EXPECT_EQ(c.getAlpha(), 255);
    return (int)c.getRed();
  };
  // White at 0.4 over black: 102 of 255.
  EXPECT_NEAR(grey(3 + 3 * 15 + 7, 10), 102, 2);
  EXPECT_EQ(grey(3 + 2 * 15 + 7, 10), 0);
  EXPECT_NEAR(grey(131 + 7, 10), 102, 2);
  EXPECT_EQ(grey(131 + 15 + 7, 10), 0);
}

} // namespace
