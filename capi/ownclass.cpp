// The C interface's classes of a program's own: the installer frame, New through a C make
// routine, routines that are plain C functions, the class's and its instances' variables.
#include <algorithm>
#include <cstdarg>
#include <iterator>
#include <vector>

#include "capi/capi_internal.h"
#include "core/classdef.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/ops.h"

namespace {

// What the class record keeps for the C side, ahead of the class variables the program asked
// for: the make routine its New calls.
struct ClassHead {
  poly_make_fn make;
};

// The classes poly_class_make made, in order: only theirs have a ClassHead.
std::vector<object> cClasses;

bool isCClass(object cls) {
  return std::find(cClasses.begin(), cClasses.end(), cls) != cClasses.end();
}

[[noreturn]] void badClass(object cls) {
  pErrNum = pErrBADCLASS;
  pFailOn(cls);
  pErrAbort();
}

// The New routine of every class made here: the construction protocol of a C++ New, with the
// C make routine in place of the class's own steps. The receiver is the class.
object cNew(object cls, const void* args) {
  pNewScope scope(cls);
  object instance = cls;
  void* vars = makeInst(cls, &instance);
  if (!pClsVars<ClassHead>(cls)->make(instance, vars, args)) return unmakeInst(instance);
  return instance;
}

// The class whose own routine poly_class_make runs, the one time its registrations take
// effect: after it the ancestors' routines are copied in, and a registration for an inherited
// operation would be dropped without a word, one for its heirs never seen.
object defining = nullptr;

void checkDefining(object cls, const char* name) {
  if (!defining || cls != defining)
    pcRefuse(name, "only the class's own routine, run by poly_class_make, registers routines");
}

// A C routine registered as the C++ routine of the same arguments: in C++ a poly_object is an
// object, so the types are the operation's own, and the tag is the one C++ callers check.
template <class... S, class F>
void def(object cls, const pOp<S...>& op, F* fn, const char* name) {
  if (!fn) pcRefuse(name, "null routine");
  checkDefining(cls, name);
  addPFunc(cls, op, fn);
}

// addPNull for every operation but New, which has no signature and is never inherited.
template <class... S>
void nullFor(object cls, const pOp<S...>& op) {
  addPNull(cls, op);
}
void nullFor(object, const pOp<>&) {}

using NullRegistration = void (*)(object);
#define PC_NULL_ENTRY(name, sigs) [](object cls) { nullFor(cls, poly::op##name); },
constexpr NullRegistration nullRegistrations[] = {POLY_OPERATIONS(PC_NULL_ENTRY)};
#undef PC_NULL_ENTRY
static_assert(std::size(nullRegistrations) == POLY_OP_TOUSINT + 1,
              "poly_op lists the operations of the catalogue, in its order");

}  // namespace

void poly_class_make(poly_object* cls, const char* name, int64_t cv_size, int64_t iv_size,
                     const poly_object* parents, size_t n_parents, poly_make_fn make,
                     poly_own_fn own) {
  const char* fn = "poly_class_make";
  if (!pcInstalling) pcRefuse(fn, "only an installer run by poly_init_with makes a class");
  if (!cls || !name || !make)
    pcRefuse(fn, !cls ? "null class handle" : !name ? "null name" : "null make routine");
  if (n_parents && !parents) pcRefuse(fn, "null parent list");
  auto cvSize = static_cast<std::uint16_t>(
      pcRange(cv_size, 0, UINT16_MAX - sizeof(ClassHead), fn, "cv_size") + sizeof(ClassHead));
  auto ivSize = pcFit<std::uint16_t>(iv_size, fn, "iv_size");
  pcRange(static_cast<std::int64_t>(std::min<size_t>(n_parents, INT64_MAX)), 0, UINT16_MAX, fn,
          "n_parents");
  // A parent not installed yet is refused before anything is made, as pInstallClass does.
  for (size_t i = 0; i < n_parents; ++i)
    if (!parents[i]) poly::pNewFailed(parents[i]);
  std::vector<object> list(parents, parents + n_parents);
  list.push_back(nullptr);
  newClass(pMinusOne, cvSize, ivSize, cls, list.data());
  object c = *cls;
  cClasses.push_back(c);
  pClsVars<ClassHead>(c)->make = make;
  addPRcd(c, c, &pNewPR, &pNewNA, pErase(&cNew), &pSigTag<object(object, const void*)>);
  defining = c;
  if (own) own(c);
  defining = nullptr;
  rcsAlias(c, c);
  pNameClass(c, name);
}

poly_object poly_new_own(poly_object cls, const void* args) {
  return poly::New(pClass<const void*>{cls}, args);
}

void* poly_class_vars(poly_object cls) {
  if (!isCClass(cls)) badClass(cls);
  return pClsVars<ClassHead>(cls) + 1;
}

// Only an instance of a class made here has variables laid out for a C routine: those of a
// library class are that class's own state, which a C write would corrupt.
void* poly_inst_vars(poly_object self) {
  pCheckInst(self);
  if (!isCClass(pInstRec(self)->cls)) badClass(self);
  return pInstVars<char>(self);
}

void poly_def_null(poly_object cls, int op) {
  auto index = pcRange(op, POLY_OP_KILL, POLY_OP_TOUSINT, "poly_def_null", "op");
  checkDefining(cls, "poly_def_null");
  nullRegistrations[index](cls);
}

// clang-format off
void poly_def_kill(poly_object cls, poly_rtn fn) { def(cls, poly::opKill, fn, __func__); }
void poly_def_err(poly_object cls, poly_rtn fn) { def(cls, poly::opErr, fn, __func__); }
void poly_def_set(poly_object cls, poly_rtn_i32 fn) { def(cls, poly::opSet, fn, __func__); }
void poly_def_set_text(poly_object cls, poly_rtn_text fn) { def(cls, poly::opSet, fn, __func__); }
void poly_def_set_links(poly_object cls, poly_rtn_obj2 fn) { def(cls, poly::opSet, fn, __func__); }
void poly_def_acc(poly_object cls, poly_rtn fn) { def(cls, poly::opAcc, fn, __func__); }
void poly_def_acc_links(poly_object cls, poly_rtn_links fn) { def(cls, poly::opAcc, fn, __func__); }
void poly_def_add(poly_object cls, poly_rtn_obj fn) { def(cls, poly::opAdd, fn, __func__); }
void poly_def_add_text(poly_object cls, poly_rtn_text fn) { def(cls, poly::opAdd, fn, __func__); }
void poly_def_put(poly_object cls, poly_rtn_obj fn) { def(cls, poly::opPut, fn, __func__); }
void poly_def_get(poly_object cls, poly_rtn_obj fn) { def(cls, poly::opGet, fn, __func__); }
void poly_def_rmv(poly_object cls, poly_rtn fn) { def(cls, poly::opRmv, fn, __func__); }
void poly_def_ins(poly_object cls, poly_rtn_obj fn) { def(cls, poly::opIns, fn, __func__); }
void poly_def_resz(poly_object cls, poly_rtn_u16 fn) { def(cls, poly::opReSz, fn, __func__); }
void poly_def_stat(poly_object cls, poly_rtn fn) { def(cls, poly::opStat, fn, __func__); }
void poly_def_putc(poly_object cls, poly_rtn_int fn) { def(cls, poly::opPutc, fn, __func__); }
void poly_def_getc(poly_object cls, poly_rtn fn) { def(cls, poly::opGetc, fn, __func__); }
void poly_def_puts(poly_object cls, poly_rtn_text fn) { def(cls, poly::opPuts, fn, __func__); }
void poly_def_gets(poly_object cls, poly_rtn_gets fn) { def(cls, poly::opGets, fn, __func__); }
void poly_def_scan(poly_object cls, poly_rtn_format fn) { def(cls, poly::opScan, fn, __func__); }
void poly_def_read(poly_object cls, poly_rtn_read fn) { def(cls, poly::opRead, fn, __func__); }
void poly_def_next(poly_object cls, poly_rtn fn) { def(cls, poly::opNext, fn, __func__); }
void poly_def_prev(poly_object cls, poly_rtn fn) { def(cls, poly::opPrev, fn, __func__); }
void poly_def_look(poly_object cls, poly_rtn fn) { def(cls, poly::opLook, fn, __func__); }
void poly_def_used(poly_object cls, poly_rtn fn) { def(cls, poly::opUsed, fn, __func__); }
void poly_def_setp(poly_object cls, poly_rtn_i16 fn) { def(cls, poly::opSetP, fn, __func__); }
void poly_def_getp(poly_object cls, poly_rtn fn) { def(cls, poly::opGetP, fn, __func__); }
void poly_def_wait(poly_object cls, poly_rtn_obj fn) { def(cls, poly::opWait, fn, __func__); }
void poly_def_tostd(poly_object cls, poly_rtn fn) { def(cls, poly::opToStd, fn, __func__); }
void poly_def_toalt(poly_object cls, poly_rtn fn) { def(cls, poly::opToAlt, fn, __func__); }
void poly_def_getsz(poly_object cls, poly_rtn fn) { def(cls, poly::opGetSz, fn, __func__); }
void poly_def_getel(poly_object cls, poly_rtn_u16 fn) { def(cls, poly::opGetEl, fn, __func__); }
void poly_def_getel0(poly_object cls, poly_rtn fn) { def(cls, poly::opGetEl, fn, __func__); }
void poly_def_putel(poly_object cls, poly_rtn_putel fn) { def(cls, poly::opPutEl, fn, __func__); }
void poly_def_unget(poly_object cls, poly_rtn_int fn) { def(cls, poly::opUnGet, fn, __func__); }
void poly_def_print(poly_object cls, poly_rtn_format fn) { def(cls, poly::opPrint, fn, __func__); }
void poly_def_write(poly_object cls, poly_rtn_write fn) { def(cls, poly::opWrite, fn, __func__); }
void poly_def_unlnk(poly_object cls, poly_rtn_obj fn) { def(cls, poly::opUnLnk, fn, __func__); }
void poly_def_pause(poly_object cls, poly_rtn fn) { def(cls, poly::opPause, fn, __func__); }
void poly_def_ready(poly_object cls, poly_rtn fn) { def(cls, poly::opReady, fn, __func__); }
void poly_def_block(poly_object cls, poly_rtn fn) { def(cls, poly::opBlock, fn, __func__); }
void poly_def_inuse(poly_object cls, poly_rtn fn) { def(cls, poly::opInUse, fn, __func__); }
void poly_def_isblk(poly_object cls, poly_rtn fn) { def(cls, poly::opIsBlk, fn, __func__); }
void poly_def_iscur(poly_object cls, poly_rtn fn) { def(cls, poly::opIsCur, fn, __func__); }
void poly_def_query(poly_object cls, poly_rtn fn) { def(cls, poly::opQuery, fn, __func__); }
void poly_def_getrd(poly_object cls, poly_rtn fn) { def(cls, poly::opGetRd, fn, __func__); }
void poly_def_getwr(poly_object cls, poly_rtn fn) { def(cls, poly::opGetWr, fn, __func__); }
void poly_def_tochar(poly_object cls, poly_rtn fn) { def(cls, poly::opToChar, fn, __func__); }
void poly_def_tosint(poly_object cls, poly_rtn fn) { def(cls, poly::opToSInt, fn, __func__); }
void poly_def_tolint(poly_object cls, poly_rtn fn) { def(cls, poly::opToLInt, fn, __func__); }
void poly_def_getesz(poly_object cls, poly_rtn fn) { def(cls, poly::opGetESz, fn, __func__); }
void poly_def_getnel(poly_object cls, poly_rtn fn) { def(cls, poly::opGetNel, fn, __func__); }
void poly_def_getpos(poly_object cls, poly_rtn fn) { def(cls, poly::opGetPos, fn, __func__); }
void poly_def_setpos(poly_object cls, poly_rtn_i32 fn) { def(cls, poly::opSetPos, fn, __func__); }
void poly_def_clrerr(poly_object cls, poly_rtn fn) { def(cls, poly::opClrErr, fn, __func__); }
void poly_def_signal(poly_object cls, poly_rtn_obj fn) { def(cls, poly::opSignal, fn, __func__); }
void poly_def_tousint(poly_object cls, poly_rtn fn) { def(cls, poly::opToUSInt, fn, __func__); }
// clang-format on
