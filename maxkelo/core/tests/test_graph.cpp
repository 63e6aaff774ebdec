/*
 * Drives a node track and a connection track of one container buffer through graph messages, text
 * parsing and direct calls. Most tests bind the pair first, after which an edit of one track must
 * show in the other, and then compare the text of the frames. A node's text is its label and the
 * indices of its targets, each followed by a space; a connection's text is an optional label, the
 * source and the target. The last two tests also take the locks directly and use a second thread
 * to check that they are held, released and taken in one order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloGraph.h"
#include "kelocore/keloTrackOps.h"

namespace {

t_symbol *S(const char *s)
{
  return gensym(s);
}

// Buffer 0 of a container holds a node track ("nodes", track 0) and a
// connection track ("links", track 1).
class GraphTracks : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Must come first: the type ids passed to keloTrack_createEmpty below are set by the
    // registration.
    keloGraph_registerTypes();
    c = keloContainer_new();
    nodes = keloTrack_createEmpty(16, 1, 2, keloNonNumericGraphNodeType, 0, 0);
    links = keloTrack_createEmpty(16, 1, 1, keloNonNumericGraphConnectionType, 0, 0);
    // Only the nodes get frames; the connection track starts empty and grows with each connection
    // made.
    keloTrack_setSize(nodes, 3);
    ASSERT_EQ(keloContainer_addTrack(c, 0, nodes, S("nodes")), 0);
    ASSERT_EQ(keloContainer_addTrack(c, 0, links, S("links")), 1);
  }
  // The fixture holds no references of its own, so the tracks go with the container.
  void TearDown() override { keloContainer_delete(c); }

  // Calls the handler directly to see its result: 0 for done, -1 when the track is not bound or is
  // in no container, -2 for unusable arguments or an unknown message.
  int msg(KeLoTrackSt *t, const char *m, std::vector<t_atom> args = {})
  {
    return keloGraph_message(t, S(m), static_cast<long>(args.size()), args.data());
  }
  static t_atom L(long v)
  {
    t_atom a;
    atom_setlong(&a, v);
    return a;
  }
  static t_atom Y(const char *s)
  {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
  }
  static std::string text(KeLoTrackSt *t, int frame)
  {
    t_symbol *s = keloTrack_getNonNumericSymbol(t, frame);
    return s ? s->s_name : "<none>";
  }
  // The brackets make trailing spaces and empty nodes visible: "[1 ][][]" is one connection from
  // node 0 to node 1.
  std::string nodeTexts()
  {
    std::string s;
    for (int i = 0; i < nodes->size; ++i)
      s += "[" + text(nodes, i) + "]";
    return s;
  }
  std::string linkTexts()
  {
    std::string s;
    for (int i = 0; i < links->size; ++i)
      s += "[" + text(links, i) + "]";
    return s;
  }
  // Track index 1 is the connection track. A failed ASSERT leaves only this helper; the calling
  // test goes on.
  void bind() { ASSERT_EQ(msg(nodes, "bind", {L(1)}), 0); }

  KeLoContainerSt *c = nullptr;
  KeLoTrackSt *nodes = nullptr;
  KeLoTrackSt *links = nullptr;
};

TEST_F(GraphTracks, TypesAreRegisteredOnce)
{
  // SetUp has already registered the types, so the call below is a repeat and must leave the ids
  // as they are.
  int node = keloNonNumericGraphNodeType;
  keloGraph_registerTypes();
  EXPECT_EQ(keloNonNumericGraphNodeType, node);
  EXPECT_GE(node, KELO_NONNUM_USER_FIRST);
  EXPECT_EQ(keloNonNumericGraphConnectionType, node + 1);
  EXPECT_EQ(keloNonNumUserType_getId(S("node")), node);
  EXPECT_EQ(keloNonNumUserType_getName(keloNonNumericGraphConnectionType), S("connection"));
  EXPECT_TRUE(keloTrack_hasNonNumericSymbol(nodes));
}

TEST_F(GraphTracks, ConnectAddsEachConnectionOnce)
{
  bind();
  // The first argument is the source and the others are targets, so this makes 0-1 and 0-2.
  // Sending it again must add nothing.
  EXPECT_EQ(msg(nodes, "connect", {L(0), L(1), L(2)}), 0);
  EXPECT_EQ(links->size, 2);
  EXPECT_EQ(msg(nodes, "connect", {L(0), L(1), L(2)}), 0);
  EXPECT_EQ(links->size, 2);
  EXPECT_EQ(text(nodes, 0), "2 1 "); // newest first
  EXPECT_EQ(linkTexts(), "[0 1][0 2]");
  EXPECT_EQ(msg(nodes, "connect", {L(1), L(0)}), 0); // the reverse direction is another connection
  EXPECT_EQ(links->size, 3);
}

TEST_F(GraphTracks, ParsingANodeEditsItsConnections)
{
  bind();
  msg(nodes, "connect", {L(0), L(1), L(2)});
  // The text replaces the node's whole target list: 2 is kept, and 1, which it does not name,
  // loses its connection frame.
  keloTrack_setNonNumericSymbol(nodes, 0, S("start 2"));
  EXPECT_EQ(text(nodes, 0), "start 2 ");
  EXPECT_EQ(linkTexts(), "[0 2]");
  keloTrack_setNonNumericSymbol(nodes, 1,
                                S("0x2 junk 0")); // numbers in any base; words after them ignored
  EXPECT_EQ(text(nodes, 1), "0 2 ");
  // The surviving 0-2, plus 1-2 and 1-0 from the parsed text.
  EXPECT_EQ(links->size, 3);
}

TEST_F(GraphTracks, Disconnect)
{
  bind();
  msg(nodes, "connect", {L(0), L(1), L(2)});
  msg(nodes, "connect", {L(1), L(2)});
  msg(nodes, "connect", {L(2), L(0)});
  // Two arguments remove that one direction only; 2-0 stays, as the last "[0 ]" below shows.
  EXPECT_EQ(msg(nodes, "disconnect", {L(0), L(2)}), 0);
  EXPECT_EQ(nodeTexts(), "[1 ][2 ][0 ]");
  // One argument removes both directions: 1-2 comes in and 2-0 goes out, which leaves only 0-1.
  EXPECT_EQ(msg(nodes, "disconnect", {L(2)}), 0); // every connection of node 2
  EXPECT_EQ(nodeTexts(), "[1 ][][]");
  EXPECT_EQ(msg(nodes, "disconnect", {L(7)}), -2);
  EXPECT_EQ(msg(nodes, "disconnect"), 0);
  EXPECT_EQ(links->size, 0);
  EXPECT_EQ(nodeTexts(), "[][][]");
}

TEST_F(GraphTracks, MessageResults)
{
  EXPECT_EQ(msg(nodes, "connect", {L(0), L(1)}), -1); // not bound
  // Unlike connect, disconnect succeeds on an unbound track, as there is nothing to remove.
  EXPECT_EQ(msg(nodes, "disconnect"), 0);
  bind();
  EXPECT_EQ(msg(nodes, "connect"), -2);
  EXPECT_EQ(msg(nodes, "connect", {Y("a"), L(1)}), -2);
  EXPECT_EQ(msg(nodes, "connect", {L(5), L(1)}), -2);
  EXPECT_EQ(msg(nodes, "label", {L(1), Y("mid")}), 0);
  EXPECT_EQ(text(nodes, 1), "mid ");
  EXPECT_EQ(msg(nodes, "label", {L(9), Y("x")}), -2);
  EXPECT_EQ(msg(nodes, "label", {L(1)}), -2);
  EXPECT_EQ(msg(nodes, "bind", {L(0)}), -2); // a node track
  EXPECT_EQ(msg(nodes, "bind", {Y("nope")}), -2);
  // The partner can be named as well as numbered, and binding the same pair again succeeds.
  EXPECT_EQ(msg(nodes, "bind", {Y("links")}), 0);
  EXPECT_EQ(msg(nodes, "frobnicate"), -2);
  msg(nodes, "connect", {L(1), L(2)});
  // Labelling a connection must leave its endpoints alone, hence "edge 1 2".
  EXPECT_EQ(msg(links, "label", {L(0), Y("edge")}), 0);
  EXPECT_EQ(text(links, 0), "edge 1 2");
  // Through the track library the same message arrives without a result.
  t_atom args[2] = {L(0), L(2)};
  keloTrack_sendNonNumericMessage(nodes, nullptr, S("connect"), 2, args);
  EXPECT_EQ(links->size, 2);

  KeLoTrackSt *loose = keloTrack_createEmpty(4, 1, 1, keloNonNumericGraphNodeType, 0, 0);
  keloTrack_retain(loose);
  EXPECT_EQ(msg(loose, "bind", {L(1)}), -1); // in no container
  keloTrack_release(loose);
}

TEST_F(GraphTracks, ParsedConnectionsLinkWhenBound)
{
  keloTrack_setSize(nodes, 5);
  keloTrack_setSize(links, 1);
  // While unbound, the endpoints are only kept in the connection frame; node 4 learns of its
  // target when bind walks the frames.
  keloTrack_setNonNumericSymbol(links, 0, S("e 4 1"));
  EXPECT_EQ(text(links, 0), "e 4 1");
  EXPECT_EQ(text(nodes, 4), "");
  bind();
  EXPECT_EQ(text(nodes, 4), "1 ");
  // Parsing while bound relinks (node data locked before the connection data).
  keloTrack_setNonNumericSymbol(links, 0, S("e 0 3"));
  EXPECT_EQ(nodeTexts(), "[3 ][][][][]");
  // With the target missing, the frame stays but links nothing, so node 0 loses its entry too.
  keloTrack_setNonNumericSymbol(links, 0, S("e 0"));
  EXPECT_EQ(nodeTexts(), "[][][][][]");
}

TEST_F(GraphTracks, UnbindAndBindAgainKeepTheLinks)
{
  bind();
  msg(nodes, "connect", {L(0), L(1), L(2)});
  msg(nodes, "connect", {L(2), L(0)});
  std::string before = nodeTexts();
  // Without arguments, bind unbinds: the nodes lose their lists while the connection frames keep
  // their endpoints. Binding again rebuilds the lists from those frames, in the same newest-first
  // order.
  EXPECT_EQ(msg(nodes, "bind"), 0);
  EXPECT_EQ(nodeTexts(), "[][][]");
  EXPECT_EQ(linkTexts(), "[0 1][0 2][2 0]");
  bind();
  EXPECT_EQ(nodeTexts(), before);
}

TEST_F(GraphTracks, RemovingANodeRemovesItsConnections)
{
  bind();
  msg(nodes, "connect", {L(0), L(1)});
  msg(nodes, "connect", {L(1), L(2)});
  msg(nodes, "connect", {L(2), L(0)});
  // Node resize -> connection frames removed -> connection resize, on one thread.
  EXPECT_EQ(keloTrack_remove(nodes, 1, 1, 0.0), 1);
  keloTrack_changed(nodes);
  EXPECT_EQ(links->size, 1);
  EXPECT_EQ(linkTexts(), "[1 0]");
  EXPECT_EQ(nodeTexts(), "[][0 ]");
  keloTrack_clear(nodes);
  keloTrack_changed(nodes);
  EXPECT_EQ(links->size, 0);
}

TEST_F(GraphTracks, ClonesKeepLabelsAndEndpoints)
{
  bind();
  msg(nodes, "label", {L(0), Y("a")});
  msg(nodes, "connect", {L(0), L(2)});
  KeLoTrackSt *n2 = keloTrack_clone(nodes);
  KeLoTrackSt *l2 = keloTrack_clone(links);
  keloTrack_retain(n2);
  keloTrack_retain(l2);
  // The cloned node keeps its label but no targets, since the clone is not bound; the cloned
  // connection carries its endpoints itself.
  EXPECT_EQ(text(n2, 0), "a ");
  EXPECT_EQ(text(l2, 0), "0 2");
  keloTrack_release(n2);
  keloTrack_release(l2);
  // Releasing the clones must not have unlinked the originals.
  EXPECT_EQ(text(nodes, 0), "a 2 ");
}

TEST_F(GraphTracks, ProgrammingInterface)
{
  KeLoGraphData *n = keloGraph_lockExclusive(nodes, links); // binds the unbound pair
  ASSERT_NE(n, nullptr);
  keloGraph_connect(n, 0, 1);
  // A node may connect to itself. The next call names a node that does not exist and adds nothing,
  // hence 2 frames.
  keloGraph_connect(n, 1, 1);
  keloGraph_connect(n, 9, 1);
  EXPECT_EQ(links->size, 2);
  KeLoGraphNode *node1 = keloGraph_getNode(n, 1);
  ASSERT_NE(node1, nullptr);
  EXPECT_EQ(keloGraph_getNodeIndex(n, node1), 1);
  EXPECT_EQ(keloGraph_getNodeIndex(nullptr, node1), -1);
  KeLoGraphConnection *first = keloGraph_getConnection(n, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->target, node1);
  EXPECT_EQ(keloGraph_getConnectionIndex(n, first), 0);
  // Node frames hold two values, so index 1 is the last valid one.
  keloGraph_setValue(n, 2, 1, 4.5f);
  keloGraph_setValue(n, 2, 5, 1.0f); // out of range: nothing
  EXPECT_FLOAT_EQ(keloGraph_getValue(n, 2, 1), 4.5f);
  EXPECT_FLOAT_EQ(keloGraph_getValue(n, 7, 0), 0.0f);
  keloGraph_setPartnerValue(n, 1, 0, 2.0f);
  EXPECT_FLOAT_EQ(keloGraph_getPartnerValue(n, 1, 0), 2.0f);
  // Removing the connection frames runs the connection resize handler, which
  // must neither take nor release the locks this thread holds.
  keloGraph_disconnectNode(n, 1);
  EXPECT_EQ(links->size, 0);
  KeLoGraphData *nd = static_cast<KeLoGraphData *>(nodes->nonNumUserData);
  KeLoGraphData *kd = static_cast<KeLoGraphData *>(links->nonNumUserData);
  // Probes from a new thread because the calling thread may hold the locks itself. A lock that was
  // obtained (0) is given back at once, so the probe changes nothing; the initial -1 matches
  // neither expected result.
  auto tryFromAnotherThread = [&] {
    std::vector<int> rc(2, -1);
    std::thread([&] {
      rc[0] = pthread_rwlock_trywrlock(&nd->lock);
      if (rc[0] == 0)
        pthread_rwlock_unlock(&nd->lock);
      rc[1] = pthread_rwlock_trywrlock(&kd->lock);
      if (rc[1] == 0)
        pthread_rwlock_unlock(&kd->lock);
    }).join();
    return rc;
  };
  // Both locks must still be held after the nested resize. The single unlock that follows, given
  // only the node data, has to free both.
  EXPECT_EQ(tryFromAnotherThread(), (std::vector<int>{EBUSY, EBUSY}));
  keloGraph_unlock(n);

  // Every lock is free again.
  EXPECT_EQ(tryFromAnotherThread(), (std::vector<int>{0, 0}));

  KeLoGraphData *shared = keloGraph_lockShared(nodes, nullptr);
  ASSERT_EQ(shared, n);
  EXPECT_EQ(keloGraph_getConnection(shared, 0), nullptr);
  keloGraph_unlock(shared);

  // A pair bound elsewhere is refused.
  KeLoTrackSt *other = keloTrack_createEmpty(4, 1, 1, keloNonNumericGraphConnectionType, 0, 0);
  ASSERT_EQ(keloContainer_addTrack(c, 0, other, S("other")), 2);
  // nodes is already bound to links, so another partner is refused; the next line passes a
  // connection track where the node track belongs.
  EXPECT_EQ(keloGraph_lockExclusive(nodes, other), nullptr);
  EXPECT_EQ(keloGraph_lockExclusive(links, nullptr), nullptr);
}

// If the two paths took the locks in opposite orders, each thread could wait for the other, and
// the test would hang rather than report a failed check. The many rounds give them chances to
// overlap.
TEST_F(GraphTracks, OneLockOrderForAllOperations)
{
  bind();
  msg(nodes, "connect", {L(0), L(1)});
  // One thread parses connection text (node data, then connection data), the
  // other edits values through the programming interface (the same order).
  std::thread parser([&] {
    for (int i = 0; i < 2000; ++i)
      keloTrack_setNonNumericSymbol(links, 0, S("e 0 1"));
  });
  for (int i = 0; i < 2000; ++i) {
    KeLoGraphData *n = keloGraph_lockExclusive(nodes, links);
    ASSERT_NE(n, nullptr);
    keloGraph_setValue(n, 0, 0, static_cast<float>(i));
    keloGraph_unlock(n);
  }
  // The text is read only after the parser has finished, so no parse can be under way during the
  // check.
  parser.join();
  EXPECT_EQ(text(links, 0), "e 0 1");
}

} // namespace
