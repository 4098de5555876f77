// Basic types and result codes of the component runtime.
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

typedef std::uint32_t nsresult;
typedef std::uint32_t nsrefcnt;
typedef std::int32_t PRInt32;
typedef std::uint32_t PRUint32;
typedef std::int32_t PRBool;   // booleans cross interfaces as 32-bit integers

#define PR_TRUE 1
#define PR_FALSE 0

#define NS_OK                  ((nsresult)0x00000000u)
#define NS_ERROR_NOT_IMPLEMENTED ((nsresult)0x80004001u)
#define NS_ERROR_NO_INTERFACE  ((nsresult)0x80004002u)
#define NS_ERROR_NULL_POINTER  ((nsresult)0x80004003u)
#define NS_ERROR_FAILURE       ((nsresult)0x80004005u)
#define NS_ERROR_OUT_OF_MEMORY ((nsresult)0x8007000Eu)
#define NS_ERROR_INVALID_ARG   ((nsresult)0x80070057u)

#define NS_FAILED(r) (((r) & 0x80000000u) != 0)
#define NS_SUCCEEDED(r) (!NS_FAILED(r))
