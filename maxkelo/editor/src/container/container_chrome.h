// The chrome thicknesses around a container's views frame, in the frame of
// the horizontal orientation (the vertical one turns it a quarter turn).
#ifndef KELOEDITOR_SRC_CONTAINER_CONTAINER_CHROME_H
#define KELOEDITOR_SRC_CONTAINER_CONTAINER_CHROME_H

#include "keloeditor/container/editor_container.h"

struct ContainerChrome {
  // Index chooser K, tool bar T, each on one side given by its position.
  int K = 0, kTop = 0, kBottom = 0, kLeft = 0, kRight = 0;
  int T = 0, tTop = 0, tBottom = 0, tLeft = 0, tRight = 0;
  // Range ruler, domain scroll bar, domain ruler, split bars.
  int R = 0, S = 0, D = 0, Dtop = 0, Dbottom = 0, G = 0;

  static ContainerChrome of(EditorContainer &c)
  {
    ContainerChrome q;
    q.K = c.isIndexChooserVisible() ? c.getIndexChooserSize() : 0;
    side(q.K, c.getIndexChooserPosition(), &q.kTop, &q.kBottom, &q.kLeft, &q.kRight);
    const auto tv = c.getToolbarVisible();
    const bool shown = tv == DrelTypes::toolbar_visible || tv == DrelTypes::toolbar_collapsing;
    q.T = shown ? (c.isToolbarCollapsed() ? 5 : c.getToolbarSize()) : 0;
    side(q.T, c.getToolbarPosition(), &q.tTop, &q.tBottom, &q.tLeft, &q.tRight);
    q.R = c.isRangeRulerVisible() ? c.getRangeRulerSize() : 0;
    q.S = c.isDomainScrollbarVisible() ? c.getDomainScrollbarSize() : 0;
    q.D = c.isDomainRulerVisible() ? c.getDomainRulerSize() : 0;
    q.Dtop = c.isDomainRulerOnTop() ? q.D : 0;
    q.Dbottom = c.isDomainRulerOnTop() ? 0 : q.D;
    q.G = c.isSplitVisible() ? c.getSplitSize() : 0;
    return q;
  }

private:
  static void side(int v, int position, int *top, int *bottom, int *left, int *right)
  {
    *top = position == 0 ? v : 0;
    *bottom = position == 1 ? v : 0;
    *left = position == 2 ? v : 0;
    *right = position == 3 ? v : 0;
  }
};

#endif
