// Whole-word matching of an await line's text in a printed message: the
// text's words, in sequence, each a whole word of the message. A word is a
// run of characters without a blank, as printed; blanks between words count
// as one. Matching is linear in the message (Knuth-Morris-Pratt over the
// words joined by single blanks and framed by a blank either side).
#ifndef MAXHOST_WORDS_H
#define MAXHOST_WORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace maxhost {

class Words {
public:
  Words() = default;
  explicit Words(const std::string &text)
  {
    bool blank = true;
    pattern_ = " ";
    for (char c : text) {
      if (is_blank(c)) {
        if (!blank)
          pattern_ += ' ';
        blank = true;
      } else {
        pattern_ += c;
        blank = false;
      }
    }
    if (!blank)
      pattern_ += ' ';
    // The longest proper prefix of pattern_[0..i] that is also its suffix.
    fallback_.assign(pattern_.size(), 0);
    for (size_t i = 1, k = 0; i < pattern_.size(); ++i) {
      while (k > 0 && pattern_[i] != pattern_[k])
        k = fallback_[k - 1];
      if (pattern_[i] == pattern_[k])
        ++k;
      fallback_[i] = k;
    }
  }

  // Whether the text held any word.
  bool empty() const { return pattern_.size() < 2; }

  // Whether the message holds the words.
  bool in(const std::string &message) const
  {
    if (empty())
      return false;
    size_t matched = 0;
    const auto step = [&](char c) {
      while (matched > 0 && pattern_[matched] != c)
        matched = fallback_[matched - 1];
      if (pattern_[matched] == c)
        ++matched;
      return matched == pattern_.size();
    };
    step(' ');
    bool blank = true;
    const char *at = message.data(), *const end = at + message.size();
    while (at != end) {
      // Within a word that matched nothing, nothing matches before the next
      // blank, with which the pattern begins.
      if (matched == 0 && !blank)
        while (at != end && !is_blank(*at))
          ++at;
      if (at == end)
        break;
      char c = *at++;
      if (is_blank(c)) {
        if (blank)
          continue;
        blank = true;
        c = ' ';
      } else {
        blank = false;
      }
      if (step(c))
        return true;
    }
    return !blank && step(' ');
  }

private:
  // ' ', '\t', '\n', '\v', '\f' and '\r'.
  static bool is_blank(char c)
  {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((std::uint64_t{1} << u) & 0x100003e00u) != 0;
  }

  std::string pattern_;          // " word word ... "
  std::vector<size_t> fallback_; // the failure function of pattern_
};

} // namespace maxhost

#endif
