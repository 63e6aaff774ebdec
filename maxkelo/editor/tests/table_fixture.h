// A table of typed cells served through a matrix record, for the table views:
// every write is recorded and lands in the cells.
#ifndef KELOEDITOR_TESTS_TABLE_FIXTURE_H
#define KELOEDITOR_TESTS_TABLE_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "keloeditor/interface/ikelo_tables.h"

namespace tabletest {

// `kind` says which of the three value fields counts. The setters below replace the whole cell, so
// writing text also puts the number and the integer back to 0.
struct Cell {
  int kind = IKELO_CELL_NUMBER;
  double number = 0.0;
  int integer = 0;
  std::string text;
};

// The callbacks in `record` capture nothing and reach their table through the data pointer, so
// whoever calls them must pass this Table's address as data.
struct Table {
  std::vector<std::vector<Cell>> rows;
  std::vector<std::string> names;
  int numeric = 1, rowOffset = 0, toolbar = 1, append = 0;
  std::vector<std::string> writes;
  int retains = 0, releases = 0, objectsOut = 0;
  // Value-initialised, so a callback the constructor doesn't assign stays null.
  _drelGuiInterfaceMatrix record{};

  static Table *of(void *data) { return static_cast<Table *>(data); }

  // Builds r rows of c numbers where cell (2, 3) holds 23; the values are distinct as long as c is
  // at most 10.
  Table(int r, int c)
  {
    rows.assign((size_t)r, std::vector<Cell>((size_t)c));
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j)
        rows[(size_t)i][(size_t)j].number = i * 10 + j;
    record.interface_name = "matrix";
    record.editor_kind = "matrix";
    record.retain_data = [](void *, void *d) { ++of(d)->retains; };
    record.release_data = [](void *, void *d) { ++of(d)->releases; };
    record.get_matrix_config = [](void *, void *d, int *a, int *b) {
      *a = of(d)->numeric;
      *b = of(d)->rowOffset;
      return 0;
    };
    record.get_toolbar_config = [](void *, void *d, int *a, int *b) {
      *a = of(d)->toolbar;
      *b = of(d)->append;
    };
    record.get_rows = [](void *, void *d) { return (int)of(d)->rows.size(); };
    // The first row stands for all of them, so a test that fills `rows` by hand must keep them
    // equally long.
    record.get_cols = [](void *, void *d) {
      return of(d)->rows.empty() ? 0 : (int)of(d)->rows[0].size();
    };
    // The indices are not checked: r and c must name an existing cell.
    record.get_value = [](void *, void *d, int r, int c, double *n, int *i, char **t) {
      const Cell &cell = of(d)->rows[(size_t)r][(size_t)c];
      *n = cell.number;
      *i = cell.integer;
      // strncpy adds no terminator when the text fills the buffer, hence the explicit one; *t
      // needs room for IKELO_TEXT_BUFFER_SIZE bytes.
      std::strncpy(*t, cell.text.c_str(), IKELO_TEXT_BUFFER_SIZE - 1);
      (*t)[IKELO_TEXT_BUFFER_SIZE - 1] = '\0';
      return cell.kind;
    };
    // std::to_string prints six decimals, so writing 1.5 is recorded as "float 1.500000".
    record.set_float = [](void *, void *d, int r, int c, double v) {
      of(d)->rows[(size_t)r][(size_t)c] = Cell{IKELO_CELL_NUMBER, v, 0, {}};
      of(d)->writes.push_back("float " + std::to_string(v));
    };
    record.set_int = [](void *, void *d, int r, int c, int v) {
      of(d)->rows[(size_t)r][(size_t)c] = Cell{IKELO_CELL_INTEGER, 0.0, v, {}};
      of(d)->writes.push_back("int " + std::to_string(v));
    };
    record.set_string = [](void *, void *d, int r, int c, const char *v) {
      of(d)->rows[(size_t)r][(size_t)c] = Cell{IKELO_CELL_TEXT, 0.0, 0, v};
      of(d)->writes.push_back(std::string("text ") + v);
    };
    // A negative column turns into a huge size_t and gets null, like one past the last name.
    record.get_column_name = [](void *, void *d, int c) -> const char * {
      return (size_t)c < of(d)->names.size() ? of(d)->names[(size_t)c].c_str() : nullptr;
    };
    // r may equal the row count, which appends. The new row copies the first row's width, or gets
    // one cell in an empty table.
    record.insert_row = [](void *, void *d, int r) {
      Table *t = of(d);
      if (r < 0 || r > (int)t->rows.size())
        return 0;
      t->rows.insert(t->rows.begin() + r,
                     std::vector<Cell>(t->rows.empty() ? 1 : t->rows[0].size()));
      return 1;
    };
    record.remove_row = [](void *, void *d, int r) {
      Table *t = of(d);
      t->writes.push_back("remove " + std::to_string(r));
      t->rows.erase(t->rows.begin() + r);
    };
    record.release_object = [](void *, void *d, void *) { --of(d)->objectsOut; };
  }
  // Points into this Table, so it must not outlive it.
  _drel_guiInterface *head() { return reinterpret_cast<_drel_guiInterface *>(&record); }
};

} // namespace tabletest

#endif
