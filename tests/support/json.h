// A small JSON reader for tests: parses a whole text into a tree, or says where it is not JSON.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct Json {
  enum Type { null, boolean, number, string, array, object } type = null;
  bool b = false;
  double n = 0;
  std::string s;
  std::vector<Json> items;             // array
  std::map<std::string, Json> fields;  // object

  const Json& operator[](const std::string& key) const;
  bool has(const std::string& key) const { return fields.count(key) != 0; }
};

// The tree of `text`, which must be one JSON value with nothing but white
// space around it. On failure `error` names the offset and the result is null.
Json parseJson(const std::string& text, std::string* error);
