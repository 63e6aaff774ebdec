// The engine's module base: a stage that reads its input frame and writes its
// output frame, with a type identity scheme, a kind and a reference count
// for the patches that hold it. Patches and thread connectors build on it.
#ifndef TORNEL_KERNEL_MODULE_H
#define TORNEL_KERNEL_MODULE_H

#include <string>

class DataFrame;
class Globals;

// An identity tag; two IDs are one when they are one object.
class ModuleID {};

// Module kinds.
enum ModuleKindE : int {
  MODULE_HETERO = 0,
  MODULE_BI = 1,     // an ordinary module
  MODULE_MALE = 2,   // may not be appended by push_module
  MODULE_FEMALE = 3, // a sink
  MODULE_MIXER = 4,  // two inputs, set by add_patch
};

class Module {
public:
  Module(const char *name, Globals *g, int type, int channel, int kind = MODULE_BI);
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  // This module as the interface asked for, or null.
  virtual Module *matchesType(const ModuleID &id);
  // One step: 0 output, 2 output and more from this input, 1 no output (the
  // pass stops), 4 revisit, -1 end of stream.
  virtual int run(bool newInput) = 0;
  virtual void print();
  virtual DataFrame *connect(DataFrame *in);
  virtual bool useBlocking() const;
  virtual void reset();
  virtual ~Module();

  // Prints the name and kind.
  void info();

  int mRefCount = 0;
  const char *mName;
  DataFrame *mIn = nullptr;
  DataFrame *mIn2 = nullptr;
  DataFrame *mOut = nullptr; // owned
  int mKind;
  std::string mErrText;
  Globals *mGlobals;
  int mType;
  int mType2 = 0;
  int mChannel;
  int mBranchMark = 0; // 1 a branch starts here, 2 it ends here
  int mConnected = 0;
  int mInputIndex = 0;
  bool mTrace = false;
};

// Clears the module's output frame.
void clear_output(Module *m);
void module_set_trace(Module *m);
void module_unset_trace(Module *m);

// The shortcut module: its output is a copy of its input.
class VoidModule : public Module {
public:
  VoidModule(Globals *g, int channel);
  int run(bool newInput) override;
  void print() override;
  DataFrame *connect(DataFrame *in) override;
};

// A holder of a module's reference count; the last one deletes it.
template <class T> class refcnt_ptr {
public:
  refcnt_ptr() = default;
  explicit refcnt_ptr(T *p) : p_(p) { hold(); }
  refcnt_ptr(const refcnt_ptr &o) : p_(o.p_) { hold(); }
  refcnt_ptr &operator=(const refcnt_ptr &o)
  {
    if (p_ != o.p_) {
      T *old = p_;
      p_ = o.p_;
      hold();
      drop(old);
    }
    return *this;
  }
  ~refcnt_ptr() { drop(p_); }
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  T &operator*() const { return *p_; }

private:
  void hold()
  {
    if (p_)
      ++p_->mRefCount;
  }
  static void drop(T *p)
  {
    if (p && --p->mRefCount <= 0)
      delete p;
  }
  T *p_ = nullptr;
};

const char *version_module();

#endif
