// Break-point lists in single precision with a plain function interface: two
// growable arrays of x and y, text and raw binary files with automatic format
// detection, ordered insertion, removal, interpolation and interval means.
// The SDIF entry points exist and do nothing.
#ifndef TORNEL_DATA_BPF_LIST_H
#define TORNEL_DATA_BPF_LIST_H

#include <cstdio>

// Keeps a curve as two parallel float arrays behind raw pointers, with plain functions taking the
// struct by pointer instead of methods. The struct has no constructor or destructor, so a local
// one starts with indeterminate fields, and copying it makes both copies share the same arrays.
// Stream calls take a FILE and a format side by side, because a FILE holds no record of the
// format.
struct BreakPoint {
  int capacity;
  int nb;
  float *vectX;
  float *vectY;
};

// Zero is BPF_SDIF, so a zero-initialised format variable reads as SDIF and not as BPF_UNKNOWN,
// which is 6.
enum BPFFormat {
  BPF_SDIF = 0,
  BPF_SDIF_ALT = 1,
  BPF_TEXT_ALT = 2,
  BPF_TEXT = 3,
  BPF_BINARY_ALT = 4,
  BPF_BINARY = 5,
  BPF_UNKNOWN = 6,
};

BreakPoint *bpf_CreateBreakPoint(int capacity);
void bpf_FreeBreakPoint(BreakPoint *list);
// The pointer is passed by value, so the caller's own variable cannot be updated here; the list to
// go on with comes back as the result.
BreakPoint *bpf_ReallocBreakPoint(BreakPoint *list, int capacity);
bool bpf_GetBreakPoint(const BreakPoint *list, int i, float *x, float *y);
int bpf_GetBreakPointNb(const BreakPoint *list);
// A const list protects the pointer members but not the floats behind them, so a writable pointer
// can be returned and writes through it change the list's data.
float *bpf_GetBreakPointVectX(const BreakPoint *list);
float *bpf_GetBreakPointVectY(const BreakPoint *list);
const char *bpf_get_version();

bool bpf_AddBreakPoint(BreakPoint *list, float x, float y);
float bpf_ExtractBreakPoint(BreakPoint *list, float x);

float bpf_EvalBreakPoint(const BreakPoint *list, float x);
float bpf_EvalBreakPointForceZeros(const BreakPoint *list, float x);
float bpf_EvalMeanBreakPoint(const BreakPoint *list, float a, float b);

bool bpf_CheckFileType(const char *path, BPFFormat *format);
BreakPoint *bpf_LoadBreakPoint(const char *path, int unused);
BreakPoint *bpf_LoadBreakPoint2(const char *path, int unused, BPFFormat *format);
BreakPoint *bpf_LoadBreakPointOrConst(const char *text, int unused);
bool bpf_SaveBreakPoint(const char *path, const BreakPoint *list, BPFFormat format);
int bpf_ReadBreakPoint(std::FILE *file, BreakPoint *list, BPFFormat format, int unused);
void bpf_WriteBreakPoint(std::FILE *file, const BreakPoint *list, BPFFormat format);
void bpf_WriteOneBreakPoint(std::FILE *file, float x, float y, BPFFormat format, int unused);
// The values pointer carries no length; n is the only size passed with it.
void bpf_WriteOneBreakPoint_long(std::FILE *file, float x, int n, const float *values,
                                 BPFFormat format, int unused);
std::FILE *bpf_OpenFile(const char *path, int mode, BPFFormat format, void *extra);
int bpf_CloseFile(std::FILE *file, BPFFormat format);

void bpf_SdifInit();
void bpf_SdifDeInit();
void bpf_SdifPrintVersion();
int bpfCutSdifSelection(const char *path, char *out);
bool bpf_IsSdifFile(const char *path);
std::FILE *bpf_SdifOpenRead(const char *path, bool standardStream, std::FILE *file,
                            BPFFormat format);
std::FILE *bpf_SdifOpenWrite(const char *path, bool standardStream, std::FILE *file,
                             BPFFormat format, void *extra);
void bpf_SdifClose(std::FILE *file);
long bpf_SdifGetFilePos(std::FILE *file);
int bpf_SdifReadBreakPoint(std::FILE *file, BreakPoint *list, BPFFormat format, int unused);
void bpf_SdifWriteBreakPoint(std::FILE *file, const BreakPoint *list, BPFFormat format);
void bpf_SdifWriteOneBreakPoint(std::FILE *file, float x, float y, BPFFormat format);
void bpf_SdifWriteOneBreakPoint_long(std::FILE *file, float x, int n, const float *values,
                                     BPFFormat format);

#endif
