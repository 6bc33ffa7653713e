// The Lua 5.4 peer of figure 4: a Lua loop making the table {i}, left to Lua's own incremental
// collector, driven through the C API in batches.
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>

#include "bench/peer_runtimes.h"

namespace {

// Each table is dropped at once, as our benchmark drops each LInt.
constexpr const char* chunk = "local n = ... local t for i = 1, n do t = {i} end return t[1]";

void run(lua_State* L, long n) {
  lua_pushvalue(L, 1);  // the loaded chunk stays at the bottom of the stack
  lua_pushinteger(L, n);
  lua_call(L, 1, 0);
}

lua_State* loaded() {
  lua_State* L = luaL_newstate();
  if (!L || luaL_loadstring(L, chunk) != LUA_OK) {
    std::fprintf(stderr, "peer_lua: %s\n", L ? lua_tostring(L, -1) : "no Lua state");
    std::exit(1);
  }
  run(L, 200000);  // the collector through its first cycles, as our New is warmed up
  return L;
}

}  // namespace

void peerLuaTables(long n) {
  static lua_State* L = loaded();
  run(L, n);
}
