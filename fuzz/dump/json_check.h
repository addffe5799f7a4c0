// A strict JSON reader for the capture decoder's target: whether a line is
// exactly one well-formed object (RFC 8259: strings with their escapes and
// no raw control characters, numbers in JSON's own form, nothing after).
#pragma once

#include <cctype>
#include <string_view>

namespace fuzz {
namespace json_detail {

// Recursive descent over one line: value() picks a reader by the next character, and members() and
// elements() call it back one level deeper. Nothing rewinds `at` after a failure, so a false
// result has to end the whole parse.
struct Reader {
  std::string_view s;
  size_t at = 0;

  bool more() const { return at < s.size(); }
  char peek() const { return more() ? s[at] : '\0'; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++at;
    return true;
  }
  void space() {
    while (more() && (s[at] == ' ' || s[at] == '\t')) ++at;
  }
  bool digits() {
    const size_t from = at;
    while (more() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    return at > from;
  }
  bool string() {
    if (!eat('"')) return false;
    while (more()) {
      const auto c = static_cast<unsigned char>(s[at++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      const char e = peek();
      // For a backslash at the end of the line this moves `at` past the end, but peek() gave '\0',
      // which is no escape, so the string is refused.
      ++at;
      if (e == 'u') {
        for (int i = 0; i < 4; ++i, ++at)
          if (!std::isxdigit(static_cast<unsigned char>(peek()))) return false;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool number() {
    eat('-');
    // A leading zero stands alone: in "01" the 1 stays unread, and the caller fails on it.
    if (!eat('0') && !digits()) return false;
    if (eat('.') && !digits()) return false;
    // The comma operator drops the result of the optional sign, so only missing digits fail, as in
    // "1e+".
    if ((eat('e') || eat('E')) && ((eat('+') || eat('-')), !digits())) return false;
    return true;
  }
  bool word(std::string_view w) {
    if (s.substr(at, w.size()) != w) return false;
    at += w.size();
    return true;
  }
  bool value(int depth) {
    space();
    // The outermost object is depth 0, so a value at depth 17 is refused, which bounds the
    // recursion.
    if (depth > 16) return false;
    bool ok;
    switch (peek()) {
      case '{': ok = members(depth); break;
      case '[': ok = elements(depth); break;
      case '"': ok = string(); break;
      case 't': ok = word("true"); break;
      case 'f': ok = word("false"); break;
      case 'n': ok = word("null"); break;
      default: ok = number();
    }
    space();
    return ok;
  }
  bool members(int depth) {
    eat('{');
    space();
    if (eat('}')) return true;
    do {
      space();
      // A key is required after each comma, so {"a":1,} fails here.
      if (!string()) return false;
      space();
      if (!eat(':') || !value(depth + 1)) return false;
    } while (eat(','));
    return eat('}');
  }
  bool elements(int depth) {
    eat('[');
    space();
    if (eat(']')) return true;
    do {
      if (!value(depth + 1)) return false;
    } while (eat(','));
    return eat(']');
  }
};

}  // namespace json_detail

inline bool json_object(std::string_view line) {
  json_detail::Reader r{line};
  r.space();
  return r.peek() == '{' && r.value(0) && !r.more();
}

}  // namespace fuzz
