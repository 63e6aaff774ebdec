// XML escaping of the container data library.
#ifndef QUENORMAX_XMLTEXT_H
#define QUENORMAX_XMLTEXT_H

#include <string>

namespace quenormax {
std::string xmlencode(const std::string &text);
}

#endif
