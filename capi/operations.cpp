// The C interface's operations: each calls the typed C++ helper, which dispatches on the
// receiver's class; a number the helper takes narrower is checked first.
#include <cstdarg>

#include "capi/capi_internal.h"
#include "core/ops.h"

namespace {

// Print and Scan with the caller's va_list: the lookup of poly::Print, handed the list as it is.
using Formatted = object (*)(object, const char*, std::va_list);
// A C function with "..." cannot hand its arguments on to another such function, so the lookup is
// done by hand here: find the entry, check its signature, call it with the list. PR and NA choose
// the operation's table, which lets Print and Scan share this code.
object formatted(const pRcdType* PR, std::int16_t NA, object r, const char* format,
                 std::va_list ap) {
  // The lookup gets the address of r, and the call below uses whatever handle it leaves there.
  // Keep passing r itself; calling with a copy taken earlier would miss a change made by the
  // lookup.
  const pRcdType* e = pFind(PR, NA, &r);
  // The entry holds its routine without its type, so the tag is the only proof of the argument
  // list. No entry and an entry of another signature leave by the same path, and pCallFailed can
  // tell them apart because e is null in the first case.
  if (!e || e->sig != &pSigTag<object(object, const char*, std::va_list)>)
    return poly::pCallFailed(r, e);
  // The cast is valid only after the tag has matched, since calling a function through another
  // type is undefined. The routine may read from ap, which leaves the caller's list unusable
  // except for va_end.
  return reinterpret_cast<Formatted>(e->pRtn)(r, format, ap);
}

}  // namespace

// The list stays the caller's, who started it and must end it. To walk the same arguments twice,
// take a va_copy before this call.
poly_object poly_vprint(poly_object r, const char* format, va_list ap) {
  return formatted(pPrintPR, pPrintNA, r, format, ap);
}
poly_object poly_print(poly_object r, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // The answer is kept in rv because va_end has to run in this function, after the routine has
  // finished with the list.
  object rv = formatted(pPrintPR, pPrintNA, r, format, ap);
  va_end(ap);
  return rv;
}
poly_object poly_vscan(poly_object r, const char* format, va_list ap) {
  return formatted(pScanPR, pScanNA, r, format, ap);
}
// The header's format attribute lets the compiler check these arguments against the format;
// poly_vscan has no such check, so there the caller alone must match them.
poly_object poly_scan(poly_object r, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  object rv = formatted(pScanPR, pScanNA, r, format, ap);
  va_end(ap);
  return rv;
}

poly_object poly_err(poly_object r) { return poly::Err(r); }
// The three Set functions reach one operation, and C++ picks the form by argument types. The int32
// from pcFit therefore also selects the number form.
poly_object poly_set(poly_object r, int64_t value) {
  return poly::Set(r, pcFit<std::int32_t>(value, "poly_set", "value"));
}
poly_object poly_set_text(poly_object r, const char* text) { return poly::Set(r, text); }
poly_object poly_set_links(poly_object r, poly_object flink, poly_object blink) {
  return poly::Set(r, flink, blink);
}
poly_object poly_acc(poly_object r) { return poly::Acc(r); }
poly_object poly_acc_links(poly_object r, poly_object* flink, poly_object* blink) {
  return poly::Acc(r, flink, blink);
}
poly_object poly_add(poly_object r, poly_object record) { return poly::Add(r, record); }
poly_object poly_add_text(poly_object r, const char* text) { return poly::Add(r, text); }
poly_object poly_put(poly_object r, poly_object stream) { return poly::Put(r, stream); }
poly_object poly_get(poly_object r, poly_object stream) { return poly::Get(r, stream); }
poly_object poly_rmv(poly_object r) { return poly::Rmv(r); }
poly_object poly_ins(poly_object r, poly_object record) { return poly::Ins(r, record); }
// Without the check, -1 would turn into a size of 65535; with it the process ends.
poly_object poly_resz(poly_object r, int64_t size) {
  return poly::ReSz(r, pcFit<std::uint16_t>(size, "poly_resz", "size"));
}
poly_object poly_stat(poly_object r) { return poly::Stat(r); }
poly_object poly_putc(poly_object r, int c) { return poly::Putc(r, c); }
poly_object poly_getc(poly_object r) { return poly::Getc(r); }
poly_object poly_puts(poly_object r, const char* s) { return poly::Puts(r, s); }
// The limit is int16, so a buffer larger than 32767 bytes must still be given with max at 32767 or
// less.
poly_object poly_gets(poly_object r, char* d, int64_t max) {
  return poly::Gets(r, d, pcFit<std::int16_t>(max, "poly_gets", "max"));
}
// The numbers are checked one by one, never their product: 65535 and 65535 both pass, though
// multiplied they give 4294836225.
poly_object poly_read(poly_object r, void* ptr, int64_t size, int64_t n) {
  return poly::Read(r, ptr, pcFit<std::uint16_t>(size, "poly_read", "size"),
                    pcFit<std::uint16_t>(n, "poly_read", "n"));
}
poly_object poly_next(poly_object r) { return poly::Next(r); }
poly_object poly_prev(poly_object r) { return poly::Prev(r); }
poly_object poly_look(poly_object r) { return poly::Look(r); }
poly_object poly_used(poly_object r) { return poly::Used(r); }
poly_object poly_setp(poly_object r, int64_t priority) {
  return poly::SetP(r, pcFit<std::int16_t>(priority, "poly_setp", "priority"));
}
poly_object poly_getp(poly_object r) { return poly::GetP(r); }
poly_object poly_wait(poly_object r, poly_object task) { return poly::Wait(r, task); }
poly_object poly_tostd(poly_object r) { return poly::ToStd(r); }
poly_object poly_toalt(poly_object r) { return poly::ToAlt(r); }
poly_object poly_getsz(poly_object r) { return poly::GetSz(r); }
// Cutting 65536 to 16 bits would give 0 and quietly address the first element, which is why the
// number is refused instead.
poly_object poly_getel(poly_object r, int64_t element) {
  return poly::GetEl(r, pcFit<std::uint16_t>(element, "poly_getel", "element"));
}
// This form has its own argument list, so it is not the same as poly_getel with element 0.
poly_object poly_getel0(poly_object r) { return poly::GetEl(r); }
// No length travels with item, so this layer cannot tell whether it covers a whole element.
poly_object poly_putel(poly_object r, int64_t element, const void* item) {
  return poly::PutEl(r, pcFit<std::uint16_t>(element, "poly_putel", "element"), item);
}
poly_object poly_unget(poly_object r, int c) { return poly::UnGet(r, c); }
poly_object poly_write(poly_object r, const void* ptr, int64_t size, int64_t n) {
  return poly::Write(r, ptr, pcFit<std::uint16_t>(size, "poly_write", "size"),
                     pcFit<std::uint16_t>(n, "poly_write", "n"));
}
poly_object poly_unlnk(poly_object r, poly_object record) { return poly::UnLnk(r, record); }
poly_object poly_pause(poly_object r) { return poly::Pause(r); }
poly_object poly_ready(poly_object r) { return poly::Ready(r); }
poly_object poly_block(poly_object r) { return poly::Block(r); }
poly_object poly_inuse(poly_object r) { return poly::InUse(r); }
poly_object poly_isblk(poly_object r) { return poly::IsBlk(r); }
poly_object poly_iscur(poly_object r) { return poly::IsCur(r); }
poly_object poly_query(poly_object r) { return poly::Query(r); }
poly_object poly_getrd(poly_object r) { return poly::GetRd(r); }
poly_object poly_getwr(poly_object r) { return poly::GetWr(r); }
poly_object poly_tochar(poly_object r) { return poly::ToChar(r); }
poly_object poly_tosint(poly_object r) { return poly::ToSInt(r); }
poly_object poly_tolint(poly_object r) { return poly::ToLInt(r); }
poly_object poly_getesz(poly_object r) { return poly::GetESz(r); }
poly_object poly_getnel(poly_object r) { return poly::GetNel(r); }
poly_object poly_getpos(poly_object r) { return poly::GetPos(r); }
// Positions end at 2147483647, so an offset of 2 GiB or more ends the process.
poly_object poly_setpos(poly_object r, int64_t pos) {
  return poly::SetPos(r, pcFit<std::int32_t>(pos, "poly_setpos", "pos"));
}
poly_object poly_clrerr(poly_object r) { return poly::ClrErr(r); }
poly_object poly_signal(poly_object r, poly_object task) { return poly::Signal(r, task); }
// As with the other conversions, the answer is typed as a handle even when it carries a number;
// read it with poly_val and do not follow it as a pointer.
poly_object poly_tousint(poly_object r) { return poly::ToUSInt(r); }
