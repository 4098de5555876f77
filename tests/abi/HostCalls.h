// How the binary-interface tests reach the library: as a host does, by loading the library
// file from the installation's bin directory, binding the export by name and calling interface
// methods through the raw vtables by slot number, pushing the arguments themselves.
//
// On 32-bit Windows every call measures the stack pointer: an NS_IMETHOD (__stdcall) method
// pops its arguments and `this`, the __cdecl export leaves them for the caller. The stack is
// put back whatever the callee did, so a method built with the other convention shows as a
// measured imbalance and the test goes on. Elsewhere there is one convention, in which the
// caller cleans up, and nothing to measure.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "VarelleContract.h"
#include "os/Os.h"

#if defined(_WIN32) && !defined(__i386__)
#  error "The Windows form of these tests checks the 32-bit calling conventions; build for i686"
#endif

namespace AbiHost {

// One argument position: a pointer or a 32-bit integer.
using Word = std::uintptr_t;

struct Call {
  std::uint32_t result;
  int stackDelta;  // stack pointer after the call minus before the pushes, in bytes
};

// The most words a call pushes: `this` and the seven arguments of the longest method, with room.
constexpr int kMaxWords = 10;

#if defined(__i386__)
constexpr bool kStackMeasured = true;

// Pushes the count words of args (the last first, so args[0] is on top), calls fn and measures
// the stack pointer, then restores it. ECX holds args[0] too: a method built without NS_IMETHOD
// is a plain member function (__thiscall: `this` in ECX, the callee pops only its arguments),
// which then runs on its own object, pops a word less, and shows as that imbalance instead of
// a fault on a null `this`.
inline Call CallRaw(void* fn, const Word* args, int count) {
  static const Word none = 0;
  if (count == 0) args = &none;
  std::uint32_t result = 0;
  int delta = 0;
  __asm__ volatile(
      "movl %%esp, %%edi\n\t"
      "movl %[count], %%ecx\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "pushl -4(%[args],%%ecx,4)\n\t"
      "decl %%ecx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "movl (%[args]), %%ecx\n\t"
      "call *%[fn]\n\t"
      "movl %%esp, %%edx\n\t"
      "subl %%edi, %%edx\n\t"
      "movl %%edi, %%esp\n\t"
      : "=a"(result), "=d"(delta)
      : [fn] "b"(fn), [args] "S"(args), [count] "m"(count)
      : "ecx", "edi", "memory", "cc");
  return Call{result, delta};
}
#else
constexpr bool kStackMeasured = false;

// The caller cleans up: fn is called with count words and zeros after them, which a callee
// with fewer parameters never reads. The result is the 32-bit return register.
inline Call CallRaw(void* fn, const Word* args, int count) {
  Word a[kMaxWords] = {};
  for (int i = 0; i < count && i < kMaxWords; ++i) a[i] = args[i];
  using Fn = Word (*)(Word, Word, Word, Word, Word, Word, Word, Word, Word, Word);
  const Word result =
      reinterpret_cast<Fn>(fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
  return Call{static_cast<std::uint32_t>(result), 0};
}
#endif

inline Call CallRaw(void* fn, std::initializer_list<Word> args) {
  return CallRaw(fn, args.begin(), static_cast<int>(args.size()));
}

// What a call of a __cdecl function with words arguments leaves on the stack, as measured.
constexpr int CallerPops(int words) { return kStackMeasured ? -4 * words : 0; }

inline Word W(const void* p) { return reinterpret_cast<Word>(p); }
// A 32-bit signed argument, widened as the register or stack slot carries it.
inline Word Int(std::int32_t v) { return static_cast<Word>(static_cast<std::intptr_t>(v)); }

// The function in slot `slot` of the vtable of the interface pointer self.
inline void* SlotOf(const void* self, int slot) {
  return (*static_cast<void* const* const*>(self))[slot];
}

// The installation's bin directory: where the component runtime that the host linked was
// loaded from. The library lies beside it.
inline std::string BinDirectory() {
  const std::string runtime = Os::LoadedModulePath(Os::ModuleFileName("qm_xpcom"));
  return runtime.substr(0, runtime.rfind(Os::PathSeparator()) + 1);
}

// The library, loaded from the bin directory for the owner's lifetime, and its export.
class Library {
public:
  Library() : path_(BinDirectory() + Os::ModuleFileName("Varelle")) {
    handle_ = Os::LoadLibrary(path_);
    if (handle_ == nullptr) {
      error_ = "cannot load " + path_ + ": " + Os::LastLoadError();
      return;
    }
    create_ = Os::FindSymbol(handle_, VARELLE_EXPORT_NAME);
    if (create_ == nullptr) error_ = path_ + " has no export " VARELLE_EXPORT_NAME;
  }
  ~Library() {
    if (handle_ != nullptr) Os::FreeLibrary(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The export; null when loading failed (Error tells why).
  void* Export() const { return create_; }
  const std::string& Error() const { return error_; }

private:
  std::string path_;
  std::string error_;
  void* handle_ = nullptr;
  void* create_ = nullptr;
};

// The export, called as the host's function-pointer type declares it: __cdecl, four words.
inline Call CallExport(void* create, const char* contract, const nsID& iid, void** result) {
  return CallRaw(create, {W(contract), 0, W(&iid), W(result)});
}

}  // namespace AbiHost
