// Matrix types (column names) and frame types (matrix components).
#define SDIF_MODULE "SdifType"
#include "sdif_private.h"

using namespace sdif_detail;

namespace {

// A column or component with its own copy of name; an allocation failure is
// reported as what.
template <class T> T *createNamed(const char *name, const char *what)
{
  // malloc leaves the remaining fields uninitialised, so a caller has to set Num, and MtrxS for a
  // component, before handing the object on.
  T *e = (T *)malloc(sizeof(T));
  if (e)
    e->Name = dup(name);
  // Covers both failures at once: when the object itself is null, free does nothing, and when just
  // the name copy failed, the half-built object is released.
  if (!e || !e->Name) {
    free(e);
    SDIF_REPORT(nullptr, eSdifTagAllocation, what);
    return nullptr;
  }
  return e;
}

// Frees an object after its parts; a null object is reported as what.
template <class T, class KillParts>
void killWithParts(void *p, const char *what, KillParts killParts)
{
  T *t = (T *)p;
  if (!SDIF_FREEABLE(t, what))
    return;
  // The parts go first because killParts reads their pointers out of the object.
  killParts(t);
  free(t);
}

// A zeroed, modifiable type whose parts makeParts creates (false on
// failure). A pre type of the same signature is linked and its count of
// entries, the member count, taken over; another signature is reported.
template <class T, class MakeParts>
T *createType(SdifSignature signature, T *pre, unsigned int T::*count, const char *what,
              MakeParts makeParts)
{
  // Zeroing matters: Pre stays null and the counts stay 0 unless a matching pre type is linked
  // below.
  T *t = (T *)calloc(1, sizeof(T));
  // makeParts creates a single part, so when it fails there is nothing inside the type to release
  // and a plain free is enough.
  if (!t || !makeParts(t)) {
    free(t);
    SDIF_REPORT(nullptr, eSdifTagAllocation, what);
    return nullptr;
  }
  t->Signature = signature;
  t->ModifMode = 1;
  if (pre) {
    if (pre->Signature == signature) {
      t->Pre = pre;
      // The count is taken over so that numbering continues after the pre type: with 3 columns
      // there, the first own column gets number 4. It is copied once, so entries added to pre
      // later do not change it.
      t->*count = pre->*count;
    } else {
      char text[64];
      char a[5], b[5];
      // SdifSignatureToString returns shared, rotating buffers, so each text is copied out, four
      // characters and the terminator, before the message is built.
      memcpy(a, SdifSignatureToString(pre->Signature), 5);
      memcpy(b, SdifSignatureToString(signature), 5);
      // A mismatch does not make creation fail: the type is still returned, without a pre type and
      // with a count of 0.
      SDIF_REPORT(nullptr, eSdifTagInvalidPreType, fmt(text, "'%s'(Pre) != '%s'", a, b));
    }
  }
  return t;
}

// An entry of a type, looked for in its pre type first.
template <class T, class E, class Own> E *inTypeOrPre(T *t, Own own)
{
  // Looks one level up: own is called on the direct pre type, not on that type's own pre type. An
  // inherited entry wins over one of t.
  E *e = t->Pre ? own(t->Pre) : nullptr;
  return e ? e : own(t);
}

} // namespace

// ---------------------------------------------------------------- matrix types

SdifColumnDefT *SdifCreateColumnDef(const char *name, unsigned int num)
{
  SdifColumnDefT *c = createNamed<SdifColumnDefT>(name, "ColumnDef allocation");
  if (c)
    c->Num = num;
  return c;
}

void SdifKillColumnDef(void *p)
{
  // Takes void * so that it can serve as the list's destructor. The lambda frees the name, and
  // killWithParts then frees the column itself.
  killWithParts<SdifColumnDefT>(p, "ColumnDef free", [](SdifColumnDefT *c) { free(c->Name); });
}

SdifMatrixTypeT *SdifCreateMatrixType(SdifSignature signature, SdifMatrixTypeT *pre)
{
  return createType(signature, pre, &SdifMatrixTypeT::NbColumnDef, "MatrixType allocation",
                    [](SdifMatrixTypeT *t) {
                      // The list is given the destructor, so it owns its columns and killing it
                      // frees them.
                      t->ColumnUserList = SdifCreateList(SdifKillColumnDef);
                      return t->ColumnUserList != nullptr;
                    });
}

void SdifKillMatrixType(void *p)
{
  // Pre is left alone because it is borrowed. It has to outlive this type, since lookups go
  // through it.
  killWithParts<SdifMatrixTypeT>(p, "MatrixType free",
                                 [](SdifMatrixTypeT *t) { SdifKillList(t->ColumnUserList); });
}

namespace {

// A column of a matrix type, in its pre type first, for which pred holds.
template <class Pred> SdifColumnDefT *columnWhere(SdifMatrixTypeT *t, Pred pred)
{
  return inTypeOrPre<SdifMatrixTypeT, SdifColumnDefT>(t, [&pred](SdifMatrixTypeT *in) {
    for (SdifListNT *n = in->ColumnUserList->Head; n; n = n->Next)
      if (pred((SdifColumnDefT *)n->Object))
        return (SdifColumnDefT *)n->Object;
    return (SdifColumnDefT *)nullptr;
  });
}

} // namespace

SdifColumnDefT *SdifMatrixTypeGetColumnDef(SdifMatrixTypeT *t, const char *name)
{
  if (!t || !name)
    return nullptr;
  return columnWhere(t, [name](SdifColumnDefT *c) { return SdifStrEq(c->Name, name); });
}

unsigned int SdifMatrixTypeGetNumColumnDef(SdifMatrixTypeT *t, const char *name)
{
  SdifColumnDefT *c = SdifMatrixTypeGetColumnDef(t, name);
  // Numbers start at 1, so 0 can stand for a name that was not found.
  return c ? c->Num : 0;
}

SdifColumnDefT *SdifMatrixTypeGetNthColumnDef(SdifMatrixTypeT *t, unsigned int num)
{
  if (!t || num == 0)
    return nullptr;
  return columnWhere(t, [num](SdifColumnDefT *c) { return c->Num == num; });
}

const char *SdifMatrixTypeGetColumnName(SdifMatrixTypeT *t, unsigned int num)
{
  // The result points at the column's own name, not at a copy, and is valid as long as that column
  // lives.
  SdifColumnDefT *c = SdifMatrixTypeGetNthColumnDef(t, num);
  return c ? c->Name : nullptr;
}

SdifMatrixTypeT *SdifMatrixTypeInsertTailColumnDef(SdifMatrixTypeT *t, const char *name)
{
  if (!t || !name)
    return nullptr;
  // Searches the pre type too, so an inherited name cannot be declared again. As this comes before
  // the ModifMode test, a repeated name on a locked type is reported as existing, not as locked.
  if (SdifMatrixTypeGetColumnDef(t, name)) {
    SDIF_REPORT(nullptr, eSdifTagExistsYet, name);
    return nullptr;
  }
  if (t->ModifMode == 0) {
    SDIF_REPORT(nullptr, eSdifTagDefinedYet, SdifSignatureToString(t->Signature));
    return nullptr;
  }
  // NbColumnDef includes inherited columns: with 2 in the pre type and none here, the new column
  // becomes number 3.
  SdifColumnDefT *c = SdifCreateColumnDef(name, t->NbColumnDef + 1);
  if (!c)
    return nullptr;
  // Until the list has accepted the column, nothing else owns it, so a failure must free it here.
  if (!SdifListPutTail(t->ColumnUserList, c)) {
    SdifKillColumnDef(c);
    return nullptr;
  }
  // Raised after the insertion succeeded, so a failed call leaves the type and its numbering
  // unchanged.
  t->NbColumnDef++;
  return t;
}

SdifMatrixTypeT *SdifGetMatrixType(SdifHashTableT *table, SdifSignature signature)
{
  return table ? (SdifMatrixTypeT *)SdifHashTableSearchInt4(table, signature) : nullptr;
}

SdifHashTableT *SdifPutMatrixType(SdifHashTableT *table, SdifMatrixTypeT *type)
{
  if (!table || !type)
    return nullptr;
  return SdifHashTablePutInt4(table, type->Signature, type);
}

int SdifExistUserMatrixType(SdifHashTableT *table)
{
  if (!table)
    return 0;
  // Tests the type's own list instead of NbColumnDef, which also counts inherited columns. A type
  // that merely links a pre type with 3 columns does not count as a user type.
  return findInHash<SdifMatrixTypeT>(
             table, [](SdifMatrixTypeT *t) { return t->ColumnUserList->NbData > 0; }) != nullptr;
}

// ---------------------------------------------------------------- frame types

SdifComponentT *SdifCreateComponent(SdifSignature matrixSignature, const char *name,
                                    unsigned int num)
{
  SdifComponentT *c = createNamed<SdifComponentT>(name, "Component allocation");
  if (!c)
    return nullptr;
  c->MtrxS = matrixSignature;
  c->Num = num;
  return c;
}

void SdifKillComponent(void *p)
{
  killWithParts<SdifComponentT>(p, "Component free", [](SdifComponentT *c) { free(c->Name); });
}

SdifFrameTypeT *SdifCreateFrameType(SdifSignature signature, SdifFrameTypeT *pre)
{
  return createType(signature, pre, &SdifFrameTypeT::NbComponent, "FrameType allocation",
                    [](SdifFrameTypeT *t) {
                      // Components are keyed by matrix signature, and the table owns them through
                      // SdifKillComponent.
                      t->ComponentUse = SdifCreateHashTable(13, eHashInt4, SdifKillComponent);
                      return t->ComponentUse != nullptr;
                    });
}

void SdifKillFrameType(void *p)
{
  killWithParts<SdifFrameTypeT>(p, "FrameType free",
                                [](SdifFrameTypeT *t) { SdifKillHashTable(t->ComponentUse); });
}

namespace {

// A component of a frame type, in its pre type first, for which pred holds.
template <class Pred> SdifComponentT *componentWhere(SdifFrameTypeT *t, Pred pred)
{
  // Neither name nor number is the table's key, so this scans the bins. A search by matrix
  // signature uses the hash directly.
  return inTypeOrPre<SdifFrameTypeT, SdifComponentT>(t, [&pred](SdifFrameTypeT *in) {
    return findInHash<SdifComponentT>(in->ComponentUse, pred);
  });
}

} // namespace

SdifComponentT *SdifFrameTypeGetComponent_MtrxS(SdifFrameTypeT *t, SdifSignature msig)
{
  if (!t)
    return nullptr;
  return inTypeOrPre<SdifFrameTypeT, SdifComponentT>(t, [msig](SdifFrameTypeT *in) {
    return (SdifComponentT *)SdifHashTableSearchInt4(in->ComponentUse, msig);
  });
}

SdifComponentT *SdifFrameTypeGetComponent(SdifFrameTypeT *t, const char *name)
{
  if (!t || !name)
    return nullptr;
  return componentWhere(t, [name](SdifComponentT *c) { return SdifStrEq(c->Name, name); });
}

SdifComponentT *SdifFrameTypeGetNthComponent(SdifFrameTypeT *t, unsigned int num)
{
  if (!t || num == 0)
    return nullptr;
  return componentWhere(t, [num](SdifComponentT *c) { return c->Num == num; });
}

SdifFrameTypeT *SdifFrameTypePutComponent(SdifFrameTypeT *t, SdifSignature msig, const char *name)
{
  if (!t || !name)
    return nullptr;
  // Signature and name must each be unique across the type and its pre type. The signature test
  // also matters for the table, where putting a key that is already present leaves the old entry
  // in place.
  if (SdifFrameTypeGetComponent_MtrxS(t, msig)) {
    SDIF_REPORT(nullptr, eSdifTagExistsYet, SdifSignatureToString(msig));
    return nullptr;
  }
  if (SdifFrameTypeGetComponent(t, name)) {
    SDIF_REPORT(nullptr, eSdifTagExistsYet, name);
    return nullptr;
  }
  if (t->ModifMode == 0) {
    SDIF_REPORT(nullptr, eSdifTagDefinedYet, SdifSignatureToString(t->Signature));
    return nullptr;
  }
  SdifComponentT *c = SdifCreateComponent(msig, name, t->NbComponent + 1);
  if (!c)
    return nullptr;
  if (!SdifHashTablePutInt4(t->ComponentUse, msig, c)) {
    SdifKillComponent(c);
    return nullptr;
  }
  // The two counts differ once there is a pre type: NbComponentUse covers own components,
  // NbComponent also the inherited ones. With 2 inherited, the first own component gets number 3,
  // and the counts become 1 and 3.
  t->NbComponentUse++;
  t->NbComponent++;
  return t;
}

SdifFrameTypeT *SdifGetFrameType(SdifHashTableT *table, SdifSignature signature)
{
  return table ? (SdifFrameTypeT *)SdifHashTableSearchInt4(table, signature) : nullptr;
}

SdifHashTableT *SdifPutFrameType(SdifHashTableT *table, SdifFrameTypeT *type)
{
  if (!table || !type)
    return nullptr;
  return SdifHashTablePutInt4(table, type->Signature, type);
}

int SdifExistUserFrameType(SdifHashTableT *table)
{
  if (!table)
    return 0;
  // NbComponentUse starts at 0 and ignores inherited components, so a type that just links a pre
  // type is not counted.
  return findInHash<SdifFrameTypeT>(
             table, [](SdifFrameTypeT *t) { return t->NbComponentUse > 0; }) != nullptr;
}
