// Graph tracks: the non-numeric user types "node" and "connection". A node
// track holds one graph node per frame, a connection track one directed
// connection per frame; a node track bound to a connection track of the same
// buffer links every connection into the lists of its two nodes. Graph
// tracks hold one element per frame.
//
// Locking: every graph data has a read-write lock. Operations that touch both
// tracks take the node data's lock before the connection data's, always. A
// thread never takes a graph lock it holds already: handlers that the track
// library calls while the thread holds the locks (appending or removing
// connection frames, for example) use them as they are. The track operations
// themselves run under the container's data lock, which the caller holds
// (also for the "bind" message, which looks the connection track up).
#pragma once

#include <pthread.h>

#include "kelodata/keloHash.h"
#include "kelodata/keloTrack.h"

struct KeLoGraphConnection;

struct KeLoGraphNode {
  t_symbol *label;
  KeLoGraphConnection *firstOut; // newest first
  KeLoGraphConnection *firstIn;
};

struct KeLoGraphConnection {
  t_symbol *label;
  KeLoGraphNode *source; // null while unbound
  KeLoGraphNode *target;
  int sourceIndex; // frame indices of the nodes, -1 when not set
  int targetIndex;
  KeLoGraphConnection *nextOut; // next outgoing connection of the source node
  KeLoGraphConnection *nextIn;  // next incoming connection of the target node
};

struct KeLoGraphData {
  KeLoTrackSt *track;
  KeLoHashSt elementIndex; // element (object) -> frame index (integer); size class 2
  int elementIndexValid;
  int isNode;
  int nodeCount;            // node tracks
  int endpointIndicesValid; // connection tracks: stored endpoint indices are current
  int connectionCount;      // connection tracks
  KeLoGraphData *partner;   // the bound track's data
  pthread_rwlock_t lock;
};

// Type ids, set by keloGraph_registerTypes (-1 before).
extern int keloNonNumericGraphNodeType;
extern int keloNonNumericGraphConnectionType;

// Registers "node" and "connection" once; later calls do nothing.
void keloGraph_registerTypes(void);

// Messages to a node track ("label", "connect", "disconnect", "bind") or a
// connection track ("label"), with their results: 0 done, -1 no connection
// track bound (connect) or no container (bind), -2 bad arguments. The track
// library's keloTrack_sendNonNumericMessage delivers the same messages
// without a result.
int keloGraph_message(KeLoTrackSt *track, t_symbol *msg, long argc, t_atom *argv);

// Programming interface. The lock functions return the node data with both
// locks held (the connection data's when a connection track is given or the
// node track is bound), or null: not a node track, or the two tracks are not
// bound to each other while either is bound elsewhere. Two unbound tracks are
// bound (then both locks are held exclusively, also by keloGraph_lockShared).
KeLoGraphData *keloGraph_lockExclusive(KeLoTrackSt *nodeTrack, KeLoTrackSt *connectionTrack);
KeLoGraphData *keloGraph_lockShared(KeLoTrackSt *nodeTrack, KeLoTrackSt *connectionTrack);
void keloGraph_unlock(KeLoGraphData *nodes);

KeLoGraphNode *keloGraph_getNode(KeLoGraphData *nodes, int index);
int keloGraph_getNodeIndex(KeLoGraphData *nodes, const KeLoGraphNode *node);
KeLoGraphConnection *keloGraph_getConnection(KeLoGraphData *nodes, int index);
int keloGraph_getConnectionIndex(KeLoGraphData *nodes, const KeLoGraphConnection *connection);

// Row 0, the column, of the frame of the data's own track or of the bound one.
float keloGraph_getValue(KeLoGraphData *data, int frame, int column);
void keloGraph_setValue(KeLoGraphData *data, int frame, int column, float value);
float keloGraph_getPartnerValue(KeLoGraphData *data, int frame, int column);
void keloGraph_setPartnerValue(KeLoGraphData *data, int frame, int column, float value);

// Edits by node index (invalid indices do nothing); the locks are held.
void keloGraph_connect(KeLoGraphData *nodes, int from, int to);
void keloGraph_disconnect(KeLoGraphData *nodes, int from, int to);
void keloGraph_disconnectNode(KeLoGraphData *nodes, int index);
void keloGraph_disconnectAll(KeLoGraphData *nodes);
