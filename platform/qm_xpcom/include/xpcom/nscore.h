// Basic types, result codes and calling conventions of the component runtime.
//
// Calling conventions. Every method of every interface (nsISupports and all that derive from
// it, the library's and the platform's) is declared through NS_IMETHOD or NS_IMETHOD_(type),
// and every implementation of one is declared the same way. On 32-bit Windows they are
// __stdcall: the callee pops its arguments, and `this` is pushed last, as the first argument.
// Elsewhere they take the platform's only convention. A class that overrides an interface
// method without the macro does not compile on 32-bit Windows (the compiler refuses the
// conflicting convention), so a mismatch cannot slip into the vtables. Free functions keep the
// compiler's default (__cdecl on 32-bit Windows); variadic ones are always __cdecl.
//
// Interfaces have single inheritance, no data and no virtual destructor: the vtable of an
// interface is its base's slots followed by its own methods in declaration order.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#  define QM_EXPORT __declspec(dllexport)
#  define QM_IMPORT __declspec(dllimport)
#else
#  define QM_EXPORT __attribute__((visibility("default")))
#  define QM_IMPORT __attribute__((visibility("default")))
#endif

#ifdef QM_XPCOM_BUILD
#  define QM_XPCOM_API QM_EXPORT
#else
#  define QM_XPCOM_API QM_IMPORT
#endif

#if defined(_WIN32) && !defined(_WIN64)
#  define NS_STDCALL __stdcall
#else
#  define NS_STDCALL
#endif
#define NS_IMETHOD_(type) virtual type NS_STDCALL
#define NS_IMETHOD NS_IMETHOD_(nsresult)

// Sizes fixed on every platform: a result code, PRInt32 and PRUint32 are 32-bit.
typedef std::uint32_t nsresult;
typedef std::uint32_t nsrefcnt;
typedef std::int32_t PRInt32;
typedef std::uint32_t PRUint32;
typedef std::int32_t PRBool;   // booleans cross interfaces as 32-bit integers

static_assert(sizeof(nsresult) == 4 && sizeof(nsrefcnt) == 4, "32-bit result and count");
static_assert(sizeof(PRInt32) == 4 && sizeof(PRUint32) == 4 && sizeof(PRBool) == 4,
              "32-bit integers");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4, "32-bit pointers on 32-bit Windows");
#endif

#define PR_TRUE 1
#define PR_FALSE 0

// The result codes are written with static_cast, so that a host built with -Wold-style-cast
// uses them without a warning.
#define NS_OK                  (static_cast<nsresult>(0x00000000u))
#define NS_ERROR_NOT_IMPLEMENTED (static_cast<nsresult>(0x80004001u))
#define NS_ERROR_NO_INTERFACE  (static_cast<nsresult>(0x80004002u))
#define NS_ERROR_NULL_POINTER  (static_cast<nsresult>(0x80004003u))
#define NS_ERROR_FAILURE       (static_cast<nsresult>(0x80004005u))
#define NS_ERROR_OUT_OF_MEMORY (static_cast<nsresult>(0x8007000Eu))
#define NS_ERROR_INVALID_ARG   (static_cast<nsresult>(0x80070057u))

#define NS_FAILED(r) (((r) & 0x80000000u) != 0)
#define NS_SUCCEEDED(r) (!NS_FAILED(r))
