// Tracks of a container shown in the waveform editors through the installed
// tables, with a fake editor container and an owner that records the
// changes the editors report.
#ifndef KELOEDITOR_TESTS_WAVE_FIXTURE_H
#define KELOEDITOR_TESTS_WAVE_FIXTURE_H

#include <string>
#include <vector>

#include "fixture.h"
#include "rig/editor_rig.h"

namespace wavetest {

// Keeps "set a b ..." for every change report.
class ChangeListener : public rig::RecordingListener {
public:
  std::vector<std::string> changes;
  void outputChangedValues(int, int count, EditorAtom *atoms) override
  {
    std::string s;
    for (int i = 0; i < count; ++i)
      s += (i ? " " : "") +
           (atoms[i].kind == 2 ? atoms[i].text.toStdString() : std::to_string(atoms[i].intValue));
    changes.push_back(s);
  }
};

struct WaveTest : ikelotest::ContainerTest {
  void SetUp() override
  {
    ikelotest::ContainerTest::SetUp();
    rig::initJuce();
    fake.drelListener = &listener;
    fake.domainMin = 0.0;
    fake.domainMax = 100.0;
  }

  // A track of frames x columns values (frame-major), 1000 Hz, added to the
  // container.
  KeLoTrackSt *track(int frames, const std::vector<float> &values, int columns = 1,
                     int capacity = 4096, int ringSize = 0)
  {
    KeLoTrackSt *t =
        ikelotest::makeTrack({capacity, 1, columns, 0, false, false, ringSize}, frames, values);
    t->sampleRate = 1000.0;
    add(t, ("t" + std::to_string(++tracks)).c_str());
    return t;
  }
  float value(KeLoTrackSt *t, int frame, int column = 0)
  {
    return t->mxData[(size_t)frame * (size_t)(t->mxRows * t->mxCols) + (size_t)column];
  }

  _drelGuiInterfaceWave *wave = table<_drelGuiInterfaceWave>("wave");
  _drelGuiInterfaceMultiwave *multi = table<_drelGuiInterfaceMultiwave>("multiwave");
  rig::FakeContainer fake;
  ChangeListener listener;
  int tracks = 0;
};

} // namespace wavetest

#endif
