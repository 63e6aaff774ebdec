// Files written by earlier versions: one small container stored in every
// format (data/stored.*). Writing the same container again must give the
// same bytes, and each stored file must read back to the same tracks.
// KELO_WRITE_FIXTURES=1 rewrites the stored files from the writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloTrack.h"
#include "testing/tempdir.h"

namespace {

t_symbol *S(const char *s)
{
  return gensym(s);
}

// Owns one container for the length of a scope, so it is deleted even when a failed ASSERT returns
// early from the test. The conversion and arrow operators let a Box stand wherever the calls below
// take a container pointer.
struct Box {
  KeLoContainerSt *c = keloContainer_new();
  ~Box() { keloContainer_delete(c); }
  operator KeLoContainerSt *() const { return c; }
  KeLoContainerSt *operator->() const { return c; }
};

void setInfo(KeLoTrackSt *t, const char *key, const t_atom &a)
{
  keloTrack_setInfo(t, S(key), &a);
}

void setLong(KeLoTrackSt *t, const char *key, long v)
{
  t_atom a;
  atom_setlong(&a, v);
  setInfo(t, key, a);
}

void setSym(KeLoTrackSt *t, const char *key, const char *v)
{
  t_atom a;
  atom_setsym(&a, S(v));
  setInfo(t, key, a);
}

// Adds track t under name as track index of buffer 0, with column names.
void addNamed(KeLoContainerSt *c, KeLoTrackSt *t, const char *name, int index,
              const std::vector<const char *> &columns)
{
  // A failed ASSERT returns only from this helper, and needs it to return void; the caller then
  // goes on. The index is checked because later code addresses tracks by number.
  ASSERT_EQ(keloContainer_addTrack(c, 0, t, S(name)), index);
  keloContainer_setTrackMxColNamesCount(c, index, (int)columns.size());
  for (size_t i = 0; i < columns.size(); ++i)
    keloContainer_setTrackMxColName(c, index, (int)i, S(columns[i]));
}

// Two named buffers; a sampled 1 x 3 track with column names and info, a
// time-tagged 1 x 2 label track and a time-tagged var-rows 3 x 2 track.
void build(KeLoContainerSt *c)
{
  keloContainer_setNumBuffers(c, 2);
  keloContainer_setBufferName(c, 0, S("first"));
  keloContainer_setBufferName(c, 1, S("second"));
  t_atom a;
  atom_setlong(&a, 7);
  keloContainer_setBufferInfo(c, 0, S("Take"), &a);

  KeLoTrackSt *env = keloTrack_createEmpty(8, 1, 3, 0, 0, 0);
  keloTrack_setSize(env, 4);
  // Four frames of one row by three columns, stored frame after frame. Values such as 0.1f, 1e20f
  // and -2e-30f make a text writer that drops digits or exponents fail the exact comparison after
  // reading.
  const float values[12] = {-1.0f, 0.1f,  1e-7f,     2.5f, -0.333333f, 123456.789f,
                            3.0f,  1e20f, -65504.0f, 0.0f, 7.125f,     -2e-30f};
  std::copy(values, values + 12, env->mxData);
  keloTrack_setSampleRate(env, 100);
  keloTrack_setSampleOffset(env, 5);
  atom_setfloat(&a, 0.5);
  setInfo(env, "Gain", a);
  setLong(env, "Count", 3);
  setSym(env, "Who", "two words");
  addNamed(c, env, "env", 0, {"a", "b", "c"});

  KeLoTrackSt *notes = keloTrack_createEmpty(4, 1, 2, KELO_NONNUM_LABEL, 1, 0);
  keloTrack_setSize(notes, 3);
  const double times[3] = {0, 12.5, 40.25};
  // Spaces, quotes and a trailing backslash must survive the quoting of each format that stores
  // these labels.
  const char *labels[3] = {"do", "re mi", "say \"hi\"\\"};
  for (int i = 0; i < 3; ++i) {
    notes->timeTags[i] = times[i];
    notes->mxData[2 * i] = (float)i;
    notes->mxData[2 * i + 1] = 0.25f * (float)i;
    keloTrack_setLabel(notes, i, S(labels[i]));
  }
  // The order of adding fixes the numbers used elsewhere: env is 0, notes 1 and var 2. The text
  // case for notes exports track 1.
  ASSERT_EQ(keloContainer_addTrack(c, 0, notes, S("notes")), 1);

  KeLoTrackSt *var = keloTrack_createEmpty(4, 3, 2, 0, 1, 1);
  keloTrack_setSize(var, 3);
  const int rows[3] = {1, 3, 2};
  for (int i = 0; i < 3; ++i) {
    var->timeTags[i] = 1.0 + i;
    var->mxVarRows[i] = rows[i];
    // Each frame keeps a fixed stride of 3 * 2 = 6 values whatever its row count. Frame 0 has one
    // row and holds 0, 1 and four zeros; frame 2 has two rows and holds 20 to 23 and two zeros.
    for (int k = 0; k < 6; ++k)
      var->mxData[6 * i + k] = k < rows[i] * 2 ? (float)(10 * i + k) : 0.0f;
  }
  ASSERT_EQ(keloContainer_addTrack(c, 0, var, S("var")), 2);

  // The env track was added through buffer 0, but buffer 1 has its own data for it. Two frames of
  // three columns take the six values -1.0 to 1.5, so mixing up the buffers shows as a difference.
  KeLoTrackSt *env1 = keloContainer_getTrackByIndex(c, 1, 0);
  keloTrack_setSize(env1, 2);
  for (int k = 0; k < 6; ++k)
    env1->mxData[k] = 0.5f * (float)k - 1.0f;
  keloTrack_setSampleRate(env1, 100);
}

// The SDIF identity of tracks written as SDIF track files: one stream with
// a values matrix and a label matrix per frame.
void buildSdifTracks(KeLoContainerSt *c)
{
  KeLoTrackSt *fq = keloTrack_createEmpty(4, 2, 3, 0, 1, 0);
  keloTrack_setSize(fq, 3);
  for (int i = 0; i < 3; ++i) {
    fq->timeTags[i] = 10.0 * i + 0.5;
    // Steps of one eighth are exact in a float: the first value is -1.0 and the last, for i = 2
    // and k = 5, is 17 / 8 - 1 = 1.125.
    for (int k = 0; k < 6; ++k)
      fq->mxData[6 * i + k] = (float)(i * 6 + k) / 8.0f - 1.0f;
  }
  setLong(fq, "SDIF.StreamId", 2);
  setSym(fq, "SDIF.FrameSignature", "XFQ0");
  setSym(fq, "SDIF.MatrixSignature", "XFQ0");
  addNamed(c, fq, "fq", 0, {"freq", "amp", "phase"});

  // A matrix of 0 x 0 makes this track labels only, so expectSameTrack skips its values and
  // compares the labels.
  KeLoTrackSt *lab = keloTrack_createEmpty(4, 0, 0, KELO_NONNUM_LABEL, 1, 0);
  keloTrack_setSize(lab, 3);
  const char *labels[3] = {"one", "two", "three"};
  for (int i = 0; i < 3; ++i) {
    // These are the times of fq, by the same formula. Together with the equal stream id and frame
    // signature they let a label share a frame with its values; only the matrix signature differs.
    lab->timeTags[i] = 10.0 * i + 0.5;
    keloTrack_setLabel(lab, i, S(labels[i]));
  }
  setLong(lab, "SDIF.StreamId", 2);
  setSym(lab, "SDIF.FrameSignature", "XFQ0");
  setSym(lab, "SDIF.MatrixSignature", "1LAB");
  ASSERT_EQ(keloContainer_addTrack(c, 0, lab, S("lab")), 1);
}

std::string stored(const char *name)
{
  return std::string(TAVO_TEST_DATA_DIR) + "/" + name;
}

enum Kind { kJson, kKelo, kTextEnv, kTextNotes, kSdifTracks };

struct Case {
  Kind kind;
  const char *file;
};

const Case kCases[] = {
    {kJson, "stored.json"},
    {kKelo, "stored.kelo"},
    {kTextEnv, "stored_env.txt"},
    {kTextNotes, "stored_notes.txt"},
    {kSdifTracks, "stored_tracks.sdif"},
};

// Returns 0 on success for every kind, so the test needs a single check. The containers are
// written whole, the text kinds write one track of buffer 0 each, and the SDIF kind writes the
// tracks of buffer 0.
int writeCase(Kind k, KeLoContainerSt *c, const std::string &path)
{
  KeLoAudioOptions o;
  keloAudioOptions_init(&o);
  switch (k) {
  case kJson:
    return keloContainer_writeJson(c, -1, -1, path.c_str(), &o);
  case kKelo:
    return keloContainer_exportSdif(c, -1, -1, path.c_str(), &o);
  case kTextEnv:
    // The text export reports success with a positive result, unlike the other writers, so it is
    // mapped to 0 or -1 here.
    return keloContainer_exportText(c, 0, 0, path.c_str(), 1.0, &o) > 0 ? 0 : -1;
  case kTextNotes:
    return keloContainer_exportText(c, 0, 1, path.c_str(), 1.0, &o) > 0 ? 0 : -1;
  case kSdifTracks:
    return keloTrack_exportSdif(c, 0, -1, path.c_str());
  }
  return -1;
}

TEST(StoredFiles, WritersGiveTheStoredBytes)
{
  // Only the presence of the variable counts, so even a value of 0 turns rewriting on. Nothing is
  // compared in that mode; a second run without it does the comparison.
  const bool regenerate = std::getenv("KELO_WRITE_FIXTURES") != nullptr;
  tavotest::TempFolder dir;
  for (const Case &k : kCases) {
    // A new container for each case keeps one writer's input independent of the cases before it.
    Box c;
    if (k.kind == kSdifTracks)
      buildSdifTracks(c);
    else
      build(c);
    std::string path = regenerate ? stored(k.file) : dir.file(k.file);
    ASSERT_EQ(writeCase(k.kind, c, path), 0) << k.file;
    if (!regenerate) {
      // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps the bytes of both files out of
      // the failure message.
      EXPECT_TRUE(tavotest::readFile(path) == tavotest::readFile(stored(k.file)))
          << k.file << " differs from the stored file";
    }
  }
}

std::vector<float> frameValues(KeLoTrackSt *t, int f)
{
  // Only tracks with variable rows have mxVarRows; for the others each frame has the full mxRows.
  int rows = t->mxVarRows ? t->mxVarRows[f] : t->mxRows;
  // The start uses the full mxRows, not this frame's row count: frame 1 of a 3 x 2 track starts at
  // value 6 even if frame 0 has one row. Only the rows in use are returned, so unused cells never
  // matter.
  const float *p = t->mxData + (size_t)f * t->mxRows * t->mxCols;
  return std::vector<float>(p, p + rows * t->mxCols);
}

std::string labelOf(KeLoTrackSt *t, int f)
{
  t_symbol *s = keloTrack_getNonNumericSymbol(t, f);
  return s ? s->s_name : "";
}

// Frames, times, row counts and labels of track (b, i) of a equal those of
// track (b, j) of e (and the sample rate, for files that store it).
void expectSameTrack(KeLoContainerSt *a, int i, KeLoContainerSt *e, int j, int b, const char *what,
                     bool rate = true)
{
  KeLoTrackSt *x = keloContainer_getTrackByIndex(a, b, i);
  KeLoTrackSt *y = keloContainer_getTrackByIndex(e, b, j);
  ASSERT_TRUE(x && y) << what;
  // Must be fatal, because the loop below indexes x by the frame count of y.
  ASSERT_EQ(x->size, y->size) << what;
  EXPECT_EQ(x->timeTags != nullptr, y->timeTags != nullptr) << what;
  EXPECT_EQ(x->mxCols, y->mxCols) << what;
  for (int f = 0; f < y->size; ++f) {
    if (y->timeTags) {
      EXPECT_EQ(x->timeTags[f], y->timeTags[f]) << what << " frame " << f;
    }
    if (y->mxData && y->mxRows * y->mxCols > 0) {
      // The vectors differ in length when the row counts differ, so this checks rows as well as
      // values, exactly and without tolerance.
      EXPECT_EQ(frameValues(x, f), frameValues(y, f)) << what << " frame " << f;
    }
    if (y->nonNumType == KELO_NONNUM_LABEL) {
      EXPECT_EQ(labelOf(x, f), labelOf(y, f)) << what << " frame " << f;
    }
  }
  if (!y->timeTags && rate) {
    EXPECT_EQ(x->sampleRate, y->sampleRate) << what;
  }
}

std::string trackName(KeLoContainerSt *c, int t)
{
  t_symbol *s = keloContainer_getTrackName(c, t);
  return s ? s->s_name : "";
}

std::string bufferName(KeLoContainerSt *c, int b)
{
  t_symbol *s = keloContainer_getBufferName(c, b);
  return s ? s->s_name : "";
}

TEST(StoredFiles, ContainerFilesReadBackToTheSameTracks)
{
  // The expected tracks are built in memory, so the stored files are checked against build() and
  // not against each other.
  Box e;
  build(e);
  for (const char *file : {"stored.json", "stored.kelo"}) {
    Box c;
    std::string path = stored(file);
    bool json = std::string(file).find(".json") != std::string::npos;
    int r = json ? keloContainer_readJson(c, -1, -1, path.c_str(), 0, 0)
                 : keloContainer_importSdifContainer(c, -1, -1, path.c_str(), -1, nullptr, -1,
                                                     nullptr, 0, 0);
    ASSERT_EQ(r, 0) << file;
    ASSERT_EQ(c->numBuffers, 2) << file;
    ASSERT_EQ(c->numTracks, 3) << file;
    for (int b = 0; b < 2; ++b)
      EXPECT_EQ(bufferName(c, b), bufferName(e, b)) << file;
    for (int t = 0; t < 3; ++t)
      EXPECT_EQ(trackName(c, t), trackName(e, t)) << file;
    // Symbols can be compared as pointers because gensym returns the same symbol for the same
    // string.
    EXPECT_EQ(keloContainer_getTrackMxColName(c, 0, 2), S("c")) << file;
    // Covers all six combinations, including tracks 1 and 2 of buffer 1, which build() never
    // fills; they must read back with the size they have in the built container.
    for (int b = 0; b < 2; ++b)
      for (int t = 0; t < 3; ++t)
        expectSameTrack(c, t, e, t, b, file);
    // Info entries and the sample offset are not part of expectSameTrack, so they are checked here
    // against the literals set in build().
    KeLoTrackSt *env = keloContainer_getTrackByIndex(c, 0, 0);
    t_atom a;
    ASSERT_TRUE(keloTrack_getInfo(env, S("Count"), &a)) << file;
    EXPECT_EQ(atom_getlong(&a), 3) << file;
    ASSERT_TRUE(keloTrack_getInfo(env, S("Gain"), &a)) << file;
    EXPECT_EQ(atom_getfloat(&a), 0.5) << file;
    ASSERT_TRUE(keloTrack_getInfo(env, S("Who"), &a)) << file;
    EXPECT_EQ(atom_getsym(&a), S("two words")) << file;
    EXPECT_EQ(env->sampleOffset, 5.0) << file;
    ASSERT_TRUE(keloContainer_getBufferInfo(c, S("Take"), &a, 0)) << file;
    EXPECT_EQ(atom_getlong(&a), 7) << file;
  }
}

TEST(StoredFiles, TextFilesReadBackToTheSameTracks)
{
  Box e;
  build(e);
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  {
    Box c;
    ASSERT_EQ(keloContainer_importText(c, -1, -1, stored("stored_env.txt").c_str(), 1.0, 0, &a, 0),
              0);
    // The sample rate is left out of this comparison, since the text read is not expected to
    // restore the 100 set in build().
    expectSameTrack(c, 0, e, 0, 0, "stored_env.txt", false);
  }
  {
    Box c;
    KeLoReadAttributes t = a;
    // Set on a copy, so the attributes used for the env file stay unchanged. The expected notes
    // track has time tags, and the comparison requires them in the track read.
    t.timetagged = 1;
    ASSERT_EQ(
        keloContainer_importText(c, -1, -1, stored("stored_notes.txt").c_str(), 1.0, 0, &t, 0), 0);
    // The file holds a single track, so it arrives as track 0 although it is track 1 in the built
    // container.
    expectSameTrack(c, 0, e, 1, 0, "stored_notes.txt");
  }
}

TEST(StoredFiles, SdifTrackFilesReadBackToTheSameTracks)
{
  Box e;
  buildSdifTracks(e);
  Box c;
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  ASSERT_EQ(keloContainer_importSdif(c, -1, -1, stored("stored_tracks.sdif").c_str(), "", &a, 0),
            0);
  // Guards the two lookups below, which rely on the values coming in as track 0 and the labels as
  // track 1.
  ASSERT_GE(c->numTracks, 2);
  expectSameTrack(c, 0, e, 0, 0, "values");
  expectSameTrack(c, 1, e, 1, 0, "labels");
}

} // namespace
