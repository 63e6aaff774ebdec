// Matrix types (column names) and frame types (matrix components).
#define SDIF_MODULE "SdifType"
#include "sdif_private.h"

using namespace sdif_detail;

// ---------------------------------------------------------------- matrix types

SdifColumnDefT *SdifCreateColumnDef(const char *name, unsigned int num) {
  SdifColumnDefT *c = (SdifColumnDefT *)malloc(sizeof(SdifColumnDefT));
  if (c) c->Name = dup(name);
  if (!c || !c->Name) {
    free(c);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "ColumnDef allocation");
    return nullptr;
  }
  c->Num = num;
  return c;
}

void SdifKillColumnDef(void *p) {
  SdifColumnDefT *c = (SdifColumnDefT *)p;
  if (!c) {
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "ColumnDef free");
    return;
  }
  free(c->Name);
  free(c);
}

SdifMatrixTypeT *SdifCreateMatrixType(SdifSignature signature, SdifMatrixTypeT *pre) {
  SdifMatrixTypeT *t = (SdifMatrixTypeT *)calloc(1, sizeof(SdifMatrixTypeT));
  if (t) t->ColumnUserList = SdifCreateList(SdifKillColumnDef);
  if (!t || !t->ColumnUserList) {
    free(t);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "MatrixType allocation");
    return nullptr;
  }
  t->Signature = signature;
  t->ModifMode = 1;
  if (pre) {
    if (pre->Signature == signature) {
      t->Pre = pre;
      t->NbColumnDef = pre->NbColumnDef;
    } else {
      char text[64];
      char a[5], b[5];
      memcpy(a, SdifSignatureToString(pre->Signature), 5);
      memcpy(b, SdifSignatureToString(signature), 5);
      SDIF_REPORT(nullptr, eSdifTagInvalidPreType, fmt(text, "'%s'(Pre) != '%s'", a, b));
    }
  }
  return t;
}

void SdifKillMatrixType(void *p) {
  SdifMatrixTypeT *t = (SdifMatrixTypeT *)p;
  if (!t) {
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "MatrixType free");
    return;
  }
  SdifKillList(t->ColumnUserList);
  free(t);
}

namespace {

SdifColumnDefT *ownColumnByName(SdifMatrixTypeT *t, const char *name) {
  for (SdifListNT *n = t->ColumnUserList->Head; n; n = n->Next) {
    SdifColumnDefT *c = (SdifColumnDefT *)n->Object;
    if (SdifStrEq(c->Name, name)) return c;
  }
  return nullptr;
}

SdifColumnDefT *ownColumnByNum(SdifMatrixTypeT *t, unsigned int num) {
  for (SdifListNT *n = t->ColumnUserList->Head; n; n = n->Next) {
    SdifColumnDefT *c = (SdifColumnDefT *)n->Object;
    if (c->Num == num) return c;
  }
  return nullptr;
}

}  // namespace

SdifColumnDefT *SdifMatrixTypeGetColumnDef(SdifMatrixTypeT *t, const char *name) {
  if (!t || !name) return nullptr;
  SdifColumnDefT *c = t->Pre ? ownColumnByName(t->Pre, name) : nullptr;
  return c ? c : ownColumnByName(t, name);
}

unsigned int SdifMatrixTypeGetNumColumnDef(SdifMatrixTypeT *t, const char *name) {
  SdifColumnDefT *c = SdifMatrixTypeGetColumnDef(t, name);
  return c ? c->Num : 0;
}

SdifColumnDefT *SdifMatrixTypeGetNthColumnDef(SdifMatrixTypeT *t, unsigned int num) {
  if (!t || num == 0) return nullptr;
  SdifColumnDefT *c = t->Pre ? ownColumnByNum(t->Pre, num) : nullptr;
  return c ? c : ownColumnByNum(t, num);
}

const char *SdifMatrixTypeGetColumnName(SdifMatrixTypeT *t, unsigned int num) {
  SdifColumnDefT *c = SdifMatrixTypeGetNthColumnDef(t, num);
  return c ? c->Name : nullptr;
}

SdifMatrixTypeT *SdifMatrixTypeInsertTailColumnDef(SdifMatrixTypeT *t, const char *name) {
  if (!t || !name) return nullptr;
  if (SdifMatrixTypeGetColumnDef(t, name)) {
    SDIF_REPORT(nullptr, eSdifTagExistsYet, name);
    return nullptr;
  }
  if (t->ModifMode == 0) {
    SDIF_REPORT(nullptr, eSdifTagDefinedYet, SdifSignatureToString(t->Signature));
    return nullptr;
  }
  SdifColumnDefT *c = SdifCreateColumnDef(name, t->NbColumnDef + 1);
  if (!c) return nullptr;
  if (!SdifListPutTail(t->ColumnUserList, c)) {
    SdifKillColumnDef(c);
    return nullptr;
  }
  t->NbColumnDef++;
  return t;
}

SdifMatrixTypeT *SdifGetMatrixType(SdifHashTableT *table, SdifSignature signature) {
  return table ? (SdifMatrixTypeT *)SdifHashTableSearchInt4(table, signature) : nullptr;
}

SdifHashTableT *SdifPutMatrixType(SdifHashTableT *table, SdifMatrixTypeT *type) {
  if (!table || !type) return nullptr;
  return SdifHashTablePutInt4(table, type->Signature, type);
}

int SdifExistUserMatrixType(SdifHashTableT *table) {
  if (!table) return 0;
  for (unsigned int i = 0; i < table->HashSize; i++)
    for (SdifHashNT *b = table->Table[i]; b; b = b->Next)
      if (((SdifMatrixTypeT *)b->Data)->ColumnUserList->NbData > 0) return 1;
  return 0;
}

// ---------------------------------------------------------------- frame types

SdifComponentT *SdifCreateComponent(SdifSignature matrixSignature, const char *name,
                                    unsigned int num) {
  SdifComponentT *c = (SdifComponentT *)malloc(sizeof(SdifComponentT));
  if (c) c->Name = dup(name);
  if (!c || !c->Name) {
    free(c);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "Component allocation");
    return nullptr;
  }
  c->MtrxS = matrixSignature;
  c->Num = num;
  return c;
}

void SdifKillComponent(void *p) {
  SdifComponentT *c = (SdifComponentT *)p;
  if (!c) {
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "Component free");
    return;
  }
  free(c->Name);
  free(c);
}

SdifFrameTypeT *SdifCreateFrameType(SdifSignature signature, SdifFrameTypeT *pre) {
  SdifFrameTypeT *t = (SdifFrameTypeT *)calloc(1, sizeof(SdifFrameTypeT));
  if (t) t->ComponentUse = SdifCreateHashTable(13, eHashInt4, SdifKillComponent);
  if (!t || !t->ComponentUse) {
    free(t);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "FrameType allocation");
    return nullptr;
  }
  t->Signature = signature;
  t->ModifMode = 1;
  if (pre) {
    if (pre->Signature == signature) {
      t->Pre = pre;
      t->NbComponent = pre->NbComponent;
    } else {
      char text[64];
      char a[5], b[5];
      memcpy(a, SdifSignatureToString(pre->Signature), 5);
      memcpy(b, SdifSignatureToString(signature), 5);
      SDIF_REPORT(nullptr, eSdifTagInvalidPreType, fmt(text, "'%s'(Pre) != '%s'", a, b));
    }
  }
  return t;
}

void SdifKillFrameType(void *p) {
  SdifFrameTypeT *t = (SdifFrameTypeT *)p;
  if (!t) {
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "FrameType free");
    return;
  }
  SdifKillHashTable(t->ComponentUse);
  free(t);
}

namespace {

template <class Pred>
SdifComponentT *ownComponent(SdifFrameTypeT *t, Pred pred) {
  SdifHashTableT *h = t->ComponentUse;
  for (unsigned int i = 0; i < h->HashSize; i++)
    for (SdifHashNT *b = h->Table[i]; b; b = b->Next)
      if (pred((SdifComponentT *)b->Data)) return (SdifComponentT *)b->Data;
  return nullptr;
}

}  // namespace

SdifComponentT *SdifFrameTypeGetComponent_MtrxS(SdifFrameTypeT *t, SdifSignature msig) {
  if (!t) return nullptr;
  SdifComponentT *c =
      t->Pre ? (SdifComponentT *)SdifHashTableSearchInt4(t->Pre->ComponentUse, msig) : nullptr;
  return c ? c : (SdifComponentT *)SdifHashTableSearchInt4(t->ComponentUse, msig);
}

SdifComponentT *SdifFrameTypeGetComponent(SdifFrameTypeT *t, const char *name) {
  if (!t || !name) return nullptr;
  auto byName = [name](SdifComponentT *c) { return SdifStrEq(c->Name, name); };
  SdifComponentT *c = t->Pre ? ownComponent(t->Pre, byName) : nullptr;
  return c ? c : ownComponent(t, byName);
}

SdifComponentT *SdifFrameTypeGetNthComponent(SdifFrameTypeT *t, unsigned int num) {
  if (!t || num == 0) return nullptr;
  auto byNum = [num](SdifComponentT *c) { return c->Num == num; };
  SdifComponentT *c = t->Pre ? ownComponent(t->Pre, byNum) : nullptr;
  return c ? c : ownComponent(t, byNum);
}

SdifFrameTypeT *SdifFrameTypePutComponent(SdifFrameTypeT *t, SdifSignature msig, const char *name) {
  if (!t || !name) return nullptr;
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
  if (!c) return nullptr;
  if (!SdifHashTablePutInt4(t->ComponentUse, msig, c)) {
    SdifKillComponent(c);
    return nullptr;
  }
  t->NbComponentUse++;
  t->NbComponent++;
  return t;
}

SdifFrameTypeT *SdifGetFrameType(SdifHashTableT *table, SdifSignature signature) {
  return table ? (SdifFrameTypeT *)SdifHashTableSearchInt4(table, signature) : nullptr;
}

SdifHashTableT *SdifPutFrameType(SdifHashTableT *table, SdifFrameTypeT *type) {
  if (!table || !type) return nullptr;
  return SdifHashTablePutInt4(table, type->Signature, type);
}

int SdifExistUserFrameType(SdifHashTableT *table) {
  if (!table) return 0;
  for (unsigned int i = 0; i < table->HashSize; i++)
    for (SdifHashNT *b = table->Table[i]; b; b = b->Next)
      if (((SdifFrameTypeT *)b->Data)->NbComponentUse > 0) return 1;
  return 0;
}
