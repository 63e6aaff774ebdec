# Writes OUTPUT, a C++ source holding every catalogue file below SOURCE_DIR
# (share/trn) as bytes, named by its path relative to that folder.
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.msg)
list(SORT files)
set(body "")
set(table "")
set(i 0)
foreach(rel ${files})
  file(READ ${SOURCE_DIR}/${rel} hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR size "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char file${i}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"/${rel}\", file${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from the catalogue files by embed_catalogue.cmake: do not edit.
#include \"catalogue_embedded.h\"

namespace trn_internal {
namespace {
${body}} // namespace

const EmbeddedCatalogueFile kEmbeddedCatalogue[] = {
${table}    {nullptr, nullptr, 0}};
const std::size_t kEmbeddedCatalogueCount = ${i};

} // namespace trn_internal
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
