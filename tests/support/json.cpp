// A small JSON reader for tests: recursive descent over the grammar of RFC 8259.
#include "tests/support/json.h"

#include <cctype>
#include <cstdlib>

namespace {

// Parses text by recursive descent with a single cursor `i` that moves only forward. value looks
// at the first character and hands over to str, num or literal, or calls itself for the members of
// an object or array. Each method returns false on failure, which ends the whole parse through its
// callers, and parseJson then discards the partly built tree.
struct Reader {
  const std::string& t;
  std::size_t i = 0;
  std::string error;

  bool fail(const char* what) {
    // Keeps the first message, which is the innermost one: for `{1}` str reports "string expected
    // at offset 1", and the later "key expected" changes nothing.
    if (error.empty()) error = std::string(what) + " at offset " + std::to_string(i);
    return false;
  }
  void space() {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t')) ++i;
  }
  bool literal(const char* word) {
    std::string w(word);
    // compare clips at the end of the text, so a cut-off "tru" is a mismatch and reads nothing
    // past the end.
    if (t.compare(i, w.size(), w) != 0) return fail("bad literal");
    i += w.size();
    return true;
  }
  // Needs `i` inside the text, as t[i] is read at once; callers test that first. On success `i`
  // stands after the closing quote.
  bool str(std::string& out) {
    if (t[i] != '"') return fail("string expected");
    for (++i; i < t.size() && t[i] != '"'; ++i) {
      if (static_cast<unsigned char>(t[i]) < 0x20) return fail("control character in string");
      if (t[i] == '\\') {
        if (++i >= t.size()) break;
        char c = t[i];
        if (c == 'u') {
          if (i + 4 >= t.size()) return fail("short \\u escape");
          out += '?';
          i += 4;
        } else if (std::string("\"\\/bfnrt").find(c) != std::string::npos) {
          out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
          return fail("bad escape");
        }
      } else {
        out += t[i];
      }
    }
    if (i >= t.size()) return fail("unterminated string");
    ++i;
    return true;
  }
  bool num(double& out) {
    std::size_t s = i;
    if (t[i] == '-') ++i;
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return fail("bad number");
    // Checked after the sign, so "-01" is refused like "01", while "0" and "0.5" pass.
    if (t[i] == '0' && i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1])))
      return fail("leading zero");
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i < t.size() && t[i] == '.') {
      ++i;
      if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i])))
        return fail("bad fraction");
      while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i])))
        return fail("bad exponent");
      while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    // strtod sees only the span accepted above, so the wider forms it knows, such as hex or "inf",
    // never reach it.
    out = std::strtod(t.substr(s, i - s).c_str(), nullptr);
    return true;
  }
  bool value(Json& v) {
    space();
    if (i >= t.size()) return fail("value expected");
    char c = t[i];
    if (c == '{') {
      v.type = Json::object;
      ++i;
      space();
      if (i < t.size() && t[i] == '}') return ++i, true;
      for (;;) {
        space();
        std::string key;
        if (i >= t.size() || !str(key)) return fail("key expected");
        space();
        if (i >= t.size() || t[i] != ':') return fail("':' expected");
        ++i;
        // The value is parsed in place inside the map, so no subtree is copied.
        if (!value(v.fields[key])) return false;
        space();
        if (i < t.size() && t[i] == ',') {
          ++i;
          continue;
        }
        if (i < t.size() && t[i] == '}') return ++i, true;
        return fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      v.type = Json::array;
      ++i;
      space();
      if (i < t.size() && t[i] == ']') return ++i, true;
      for (;;) {
        v.items.emplace_back();
        if (!value(v.items.back())) return false;
        space();
        if (i < t.size() && t[i] == ',') {
          ++i;
          continue;
        }
        if (i < t.size() && t[i] == ']') return ++i, true;
        return fail("',' or ']' expected");
      }
    }
    if (c == '"') return v.type = Json::string, str(v.s);
    if (c == 't') return v.type = Json::boolean, v.b = true, literal("true");
    if (c == 'f') return v.type = Json::boolean, literal("false");
    if (c == 'n') return literal("null");
    // Whatever starts none of the other kinds is tried as a number, so a stray character is
    // reported as "bad number".
    v.type = Json::number;
    return num(v.n);
  }
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  // One shared null value answers for a missing key, so lookups can be chained, as in v["a"]["b"],
  // without adding fields. A value that is no object has no fields and gives the same.
  static const Json none;
  auto it = fields.find(key);
  return it == fields.end() ? none : it->second;
}

Json parseJson(const std::string& text, std::string* error) {
  Reader r{text, 0, {}};
  Json v;
  bool ok = r.value(v);
  r.space();
  // The value must reach the end of the text: "1 2" fails at offset 2.
  if (ok && r.i != text.size()) ok = r.fail("text after the value");
  // Written on success too, where it clears what the caller's string held.
  if (error) *error = r.error;
  return ok ? v : Json{};
}
