/*
 * Checks the escaping of text for XML and the table of shared symbols. Escaping is tested against
 * fixed pairs of input and output, and then by handing a document of awkward text to xmllint,
 * which judges whether it parses and not which characters it holds. The symbol test fills the
 * table and compares its entries with gensym, which gives the same pointer for the same name.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelodata/quenormaxCommon.h"
#include "kelodata/quenormaxSamples.h"
#include "testing/run.h"
#include "testing/tempdir.h"

TEST(XmlEncode, TagsAndEntities)
{
  // A lowercase b tag passes through, while bb, an uppercase B and a b without its closing bracket
  // have their brackets escaped.
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"a <b>bold</b> <i>it</i> x<br/>y", "a <b>bold</b> <i>it</i> x<br/>y"},
      {"<m>m</m><o>o</o>", "<m>m</m><o>o</o>"},
      {"line<br   />next", "line<br   />next"},
      {"1 < 2 <u>u</u> <bb>", "1 &lt; 2 &lt;u&gt;u&lt;/u&gt; &lt;bb&gt;"},
      {"<B>up</B>", "&lt;B&gt;up&lt;/B&gt;"},
      {"ends with <", "ends with &lt;"},
      {"<br", "&lt;br"},
      {"<b", "&lt;b"},
      {"\"q\" & 'a' > b", "&quot;q&quot; &amp; &apos;a&apos; &gt; b"},
      {"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(quenormax::xmlencode(std::string(c.in)), c.out) << c.in;
    EXPECT_EQ(quenormax::xmlencode(c.in), c.out);
  }
  EXPECT_EQ(quenormax::xmlencode((const char *)nullptr), "");
}

TEST(XmlEncode, OutputIsWellFormedXml)
{
  // balanced kept tags, stray brackets, and "<" before every printable character
  std::string text = "<b>x</b> <br/> <br /> <<>> </i & &amp; <i>y</i> <o>z</o>";
  for (int c = 32; c < 127; ++c) {
    text += '<';
    text += (char)c;
    text += (char)c;
  }
  // XML allows a single root element, so the loose text is wrapped before it is parsed.
  std::string doc = "<root>" + quenormax::xmlencode(text) + "</root>";
  tavotest::TempFolder dir;
  const std::string path = dir.file("doc.xml");
  ASSERT_TRUE(tavotest::writeFile(path, doc));
  const tavotest::RunResult r = tavotest::run({"/usr/bin/xmllint", "--noout", path});
  EXPECT_EQ(r.status, 0) << r.err << "\n" << doc;
}

TEST(CommonSymbols, TableHoldsTheWordsTheLibraryReads)
{
  quenormax::CommonSymbols *t = class_initQuenorMax(nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(quenormax::common_symbols, t);
  EXPECT_EQ(t->s_buffer_tilde, gensym("buffer~"));
  EXPECT_EQ(t->s_sizeinsamps, gensym("sizeinsamps"));
  EXPECT_EQ(t->s_dirty, gensym("dirty"));
  EXPECT_EQ(t->s_none, gensym("none"));
  EXPECT_EQ(t->s_comma, gensym(","));
  EXPECT_EQ(t->s_active, gensym("active"));
  // a second call fills the same table again
  EXPECT_EQ(quenormax::InitCommonSymbols(), t);
  // Reading the table as an array works only while its members are all symbol pointers and
  // CommonSymbolsCount matches their number.
  t_symbol **slots = reinterpret_cast<t_symbol **>(t);
  for (int i = 0; i < quenormax::CommonSymbolsCount(); ++i)
    EXPECT_NE(slots[i], nullptr) << i;
}
