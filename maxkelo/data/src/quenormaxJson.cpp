/*
 * Appends text to a string as a quoted, escaped JSON literal; a null pointer gives an empty
 * literal.
 */
#include "kelodata/quenormaxJson.h"

#include "tavojson/rapidjson.h"

namespace quenormax {

void JsonAppendString(const char *text, std::string &out)
{
  rapidjson::StringBuffer literal;
  rapidjson::Writer<rapidjson::StringBuffer> writer(literal);
  writer.String(text ? text : "");
  out.append(literal.GetString(), literal.GetSize());
}

} // namespace quenormax
