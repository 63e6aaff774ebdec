// Listener lists of tracks and containers: nodes (client, callback, next)
// linked from the owner under its listener lock. Removed nodes are kept for
// reuse on a process-wide free list, one per node type.
#ifndef KELO_LISTENER_LIST_H
#define KELO_LISTENER_LIST_H

#include <pthread.h>
#include <stdlib.h>

template <class Node> struct KeLoListenerFreeList {
  static inline Node *head = nullptr;
  static inline pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;

  // Links the chain first ... last onto the free list.
  static void push(Node *first, Node *last)
  {
    pthread_mutex_lock(&mutex);
    last->next = head;
    head = first;
    pthread_mutex_unlock(&mutex);
  }

  // A free node, or a new one; null when out of memory.
  static Node *pop()
  {
    pthread_mutex_lock(&mutex);
    Node *n = head;
    if (n)
      head = n->next;
    pthread_mutex_unlock(&mutex);
    if (!n)
      n = static_cast<Node *>(malloc(sizeof(Node)));
    return n;
  }
};

// Puts a listener first in the list; nothing when no node can be had.
template <class Node, class Callback>
void keloListenerAdd(Node **list, pthread_rwlock_t *lock, void *client, Callback callback)
{
  Node *n = KeLoListenerFreeList<Node>::pop();
  if (!n)
    return;
  n->client = client;
  n->callback = callback;
  pthread_rwlock_wrlock(lock);
  n->next = *list;
  __atomic_store_n(list, n, __ATOMIC_RELEASE); // read for emptiness without the lock
  pthread_rwlock_unlock(lock);
}

// Removes every listener of the client.
template <class Node> void keloListenerRemove(Node **list, pthread_rwlock_t *lock, void *client)
{
  pthread_rwlock_wrlock(lock);
  Node **p = list;
  while (*p) {
    Node *n = *p;
    if (n->client == client) {
      __atomic_store_n(p, n->next, __ATOMIC_RELEASE);
      KeLoListenerFreeList<Node>::push(n, n);
    } else {
      p = &n->next;
    }
  }
  pthread_rwlock_unlock(lock);
}

// Empties the list onto the free list.
template <class Node> void keloListenerRemoveAll(Node **list, pthread_rwlock_t *lock)
{
  pthread_rwlock_wrlock(lock);
  Node *first = *list;
  __atomic_store_n(list, static_cast<Node *>(nullptr), __ATOMIC_RELEASE);
  pthread_rwlock_unlock(lock);
  if (first) {
    Node *last = first;
    while (last->next)
      last = last->next;
    KeLoListenerFreeList<Node>::push(first, last);
  }
}

#endif
