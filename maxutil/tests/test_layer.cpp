// The layer's atom arrays, binbufs and JSON writer and reader objects.
#include <gtest/gtest.h>

#include <string>

#include "ext.h"
#include "maxapi_layer.h"
#include "ext_dictionary.h"
#include "ext_obex.h"

// The array must copy in both directions. Changing the input after atomarray_new leaves it alone,
// copyatoms gives the caller a block to free, and a duplicate outlives a clear of its source.
TEST(LayerAtomArray, CopiesAndIndexes)
{
  t_atom in[3];
  atom_setlong(&in[0], 1);
  atom_setfloat(&in[1], 2.5);
  atom_setsym(&in[2], gensym("z"));
  t_atomarray *arr = atomarray_new(3, in);
  atom_setlong(&in[0], 99); // the array holds its own copies
  EXPECT_EQ(atomarray_getsize(arr), 3);
  t_atom a;
  EXPECT_EQ(atomarray_getindex(arr, 0, &a), MAX_ERR_NONE);
  EXPECT_EQ(atom_getlong(&a), 1);
  // Index 3 is the first one past the end: three atoms sit at 0 to 2.
  EXPECT_EQ(atomarray_getindex(arr, 3, &a), MAX_ERR_GENERIC);
  long ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(atomarray_copyatoms(arr, &ac, &av), MAX_ERR_NONE);
  ASSERT_EQ(ac, 3);
  EXPECT_EQ(atom_getsym(&av[2]), gensym("z"));
  sysmem_freeptr(av);
  // in[0] is 99 by now, so the array holds 1, 2.5, z, 99, 2.5. The duplicate still reports these
  // five after arr is cleared.
  atomarray_appendatoms(arr, 2, in);
  t_atomarray *dup = static_cast<t_atomarray *>(atomarray_duplicate(arr));
  atomarray_clear(arr);
  EXPECT_EQ(atomarray_getsize(arr), 0);
  EXPECT_EQ(atomarray_getsize(dup), 5);
  t_atom holder;
  atom_setobj(&holder, dup);
  EXPECT_TRUE(atomisatomarray(&holder));
  EXPECT_FALSE(atomisdictionary(&holder));
  // av still points at the block freed above, so an empty array has to reset both outputs, not
  // just return success.
  EXPECT_EQ(atomarray_copyatoms(arr, &ac, &av), MAX_ERR_NONE);
  EXPECT_EQ(ac, 0);
  EXPECT_EQ(av, nullptr);
  object_free(arr);
  object_free(dup);
}

TEST(LayerJson, WriterAndReaderObjects)
{
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, gensym("n"), 3);
  dictionary_appendsym(d, gensym("s\"q"), gensym("v"));
  t_object *writer = static_cast<t_object *>(object_new(CLASS_NOBOX, gensym("jsonwriter")));
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(writer, gensym("writedictionary"), d)),
            MAX_ERR_NONE);
  t_handle json = nullptr; // as in Max: a handle on the writer's text
  object_method(writer, gensym("getoutput"), &json);
  ASSERT_NE(json, nullptr);
  // The text stays the writer's, so the writer is freed only after the reader has parsed it.
  const char *text = *json;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "{\n\t\"n\" : 3,\n\t\"s\\\"q\" : \"v\"\n}\n");

  t_object *reader = static_cast<t_object *>(object_new(CLASS_NOBOX, gensym("jsonreader")));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(reader, gensym("parse"), text)),
            MAX_ERR_NONE);
  t_dictionary *back = nullptr;
  object_method(reader, gensym("getdictionary"), &back);
  ASSERT_NE(back, nullptr);
  t_symbol *v = nullptr;
  EXPECT_EQ(dictionary_getsym(back, gensym("s\"q"), &v), MAX_ERR_NONE);
  // gensym gives one pointer per name, so comparing pointers compares the strings.
  EXPECT_EQ(v, gensym("v"));
  object_free(back);
  object_free(reader);
  object_free(writer);
  object_free(d);
}

TEST(LayerBinbuf, MessagesEndWithSemicolons)
{
  void *b = binbuf_new();
  t_atom a[2];
  atom_setlong(&a[0], 1);
  atom_setsym(&a[1], gensym("x"));
  binbuf_insert(b, nullptr, 2, a);
  binbuf_insert(b, nullptr, 1, a);
  long ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(binbuf_getatoms(b, &ac, &av), MAX_ERR_NONE);
  // Each insert adds its own semicolon: 2 + 1 + 1 + 1 = 5 atoms, with the semicolons at 2 and 4.
  ASSERT_EQ(ac, 5);
  EXPECT_EQ(av[2].a_type, A_SEMI);
  EXPECT_EQ(av[4].a_type, A_SEMI);
  object_free(b);
}
