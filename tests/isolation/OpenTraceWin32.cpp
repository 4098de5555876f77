/*
 * Redirects import table entries to wrappers that note the call and forward it to the real
 * function. Start resolves the real addresses, patches the modules loaded at that moment and turns
 * recording on last. From then on, threads that call through a patched entry append to one shared
 * list under a lock. Stop turns recording off before it restores the entries and copies the list,
 * then compares a second module snapshot with the one Start took. The state is global to the
 * process, so one recording runs at a time, and Stop relies on what Start allocated.
 */
#ifdef _WIN32

#include "OpenTrace.h"

#include "os/WindowsApi.h"
#include <winternl.h>
#include <tlhelp32.h>

#include <cstring>
#include <set>

namespace IsolationTest {
namespace {

// The functions replaced, by their plain parameter types (the socket headers are not needed
// for a pass-through).
using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                        PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                        ULONG, PVOID, ULONG);
using NtOpenFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                      ULONG, ULONG);
using SocketFn = UINT_PTR(WINAPI*)(int, int, int);
using WsaSocketFn = UINT_PTR(WINAPI*)(int, int, int, void*, unsigned, DWORD);
using ConnectFn = int(WINAPI*)(UINT_PTR, const void*, int);
using WsaConnectFn = int(WINAPI*)(UINT_PTR, const void*, int, void*, void*, void*, void*);
using GetAddrInfoFn = int(WINAPI*)(const void*, const void*, const void*, void**);
using GetHostByNameFn = void*(WINAPI*)(const char*);

// Real addresses, set by Resolve before any import entry leads to a wrapper. The wrappers call
// through these pointers and not through an import entry, so forwarding cannot end up in the
// wrapper again.
NtCreateFileFn realNtCreateFile = nullptr;
NtOpenFileFn realNtOpenFile = nullptr;
SocketFn realSocket = nullptr;
WsaSocketFn realWsaSocketA = nullptr;
WsaSocketFn realWsaSocketW = nullptr;
ConnectFn realConnect = nullptr;
WsaConnectFn realWsaConnect = nullptr;
GetAddrInfoFn realGetAddrInfo = nullptr;
GetAddrInfoFn realGetAddrInfoW = nullptr;
GetHostByNameFn realGetHostByName = nullptr;

// Guards recording and the list behind lines. Start initializes it before it patches anything,
// since a wrapper can run on any thread as soon as its entry is replaced.
CRITICAL_SECTION lock;
bool recording = false;
std::vector<std::string>* lines = nullptr;

// Tests the flag under the lock, so that nothing is appended once Stop has cleared it. An empty
// path still leaves the separating space: a socket call gives "socket ".
void Record(const char* function, const std::string& path) {
  ::EnterCriticalSection(&lock);
  if (recording) lines->push_back(std::string(function) + " " + path);
  ::LeaveCriticalSection(&lock);
}

std::string Utf8(const wchar_t* text, int length) {
  // A length of -1 would tell WideCharToMultiByte to read up to a terminator, and 0 makes it fail,
  // so neither reaches it.
  if (length <= 0) return {};
  // The first call only measures. With an explicit length no terminator is counted or written, so
  // size is exactly the number of UTF-8 bytes.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
  return out;
}

// The object's name; a name relative to a directory handle is marked so (it cannot be judged).
std::string NameOf(const OBJECT_ATTRIBUTES* attributes) {
  if (attributes == nullptr || attributes->ObjectName == nullptr) return "<no name>";
  const UNICODE_STRING* name = attributes->ObjectName;
  // Length counts bytes, not characters, and the buffer need not end in a null: a Length of 20
  // gives 10 characters.
  const std::string text = Utf8(name->Buffer, name->Length / sizeof(wchar_t));
  return attributes->RootDirectory != nullptr ? "<relative>" + text : text;
}

NTSTATUS NTAPI TracedNtCreateFile(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                  PIO_STATUS_BLOCK status, PLARGE_INTEGER size, ULONG fileAttributes,
                                  ULONG share, ULONG disposition, ULONG options, PVOID ea,
                                  ULONG eaLength) {
  // Noted before the call is made, so an open that fails is listed as well.
  Record("NtCreateFile", NameOf(attributes));
  return realNtCreateFile(handle, access, attributes, status, size, fileAttributes, share,
                          disposition, options, ea, eaLength);
}

NTSTATUS NTAPI TracedNtOpenFile(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                PIO_STATUS_BLOCK status, ULONG share, ULONG options) {
  Record("NtOpenFile", NameOf(attributes));
  return realNtOpenFile(handle, access, attributes, status, share, options);
}

// The network wrappers note only the function's name and hand all arguments and the result through
// unchanged.
UINT_PTR WINAPI TracedSocket(int a, int b, int c) {
  Record("socket", "");
  return realSocket(a, b, c);
}
UINT_PTR WINAPI TracedWsaSocketA(int a, int b, int c, void* d, unsigned e, DWORD f) {
  Record("WSASocketA", "");
  return realWsaSocketA(a, b, c, d, e, f);
}
UINT_PTR WINAPI TracedWsaSocketW(int a, int b, int c, void* d, unsigned e, DWORD f) {
  Record("WSASocketW", "");
  return realWsaSocketW(a, b, c, d, e, f);
}
int WINAPI TracedConnect(UINT_PTR s, const void* address, int length) {
  Record("connect", "");
  return realConnect(s, address, length);
}
int WINAPI TracedWsaConnect(UINT_PTR s, const void* address, int length, void* a, void* b, void* c,
                            void* d) {
  Record("WSAConnect", "");
  return realWsaConnect(s, address, length, a, b, c, d);
}
int WINAPI TracedGetAddrInfo(const void* node, const void* service, const void* hints, void** out) {
  Record("getaddrinfo", "");
  return realGetAddrInfo(node, service, hints, out);
}
int WINAPI TracedGetAddrInfoW(const void* node, const void* service, const void* hints,
                              void** out) {
  Record("GetAddrInfoW", "");
  return realGetAddrInfoW(node, service, hints, out);
}
void* WINAPI TracedGetHostByName(const char* name) {
  Record("gethostbyname", "");
  return realGetHostByName(name);
}

struct Target {
  void* real;
  void* traced;
};

// One replaced entry: where it lies and what it held, so that Stop can write the old address back.
struct Patched {
  void** slot;
  void* real;
};
std::vector<Patched>* patched = nullptr;
std::set<std::string>* modulesAtStart = nullptr;

// Looks up one export and pairs it with its wrapper. Both share the type Fn, so a wrapper with a
// different signature does not compile. A null module or a missing export leaves real null and
// adds no target, and so its wrapper is never installed.
template <class Fn>
void Resolve(HMODULE module, const char* name, Fn& real, Fn traced, std::vector<Target>& targets) {
  real = module != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(
                                 ::GetProcAddress(module, name)))
                           : nullptr;
  if (real != nullptr) {
    targets.push_back({reinterpret_cast<void*>(real), reinterpret_cast<void*>(traced)});
  }
}

// Import entries may lie in read-only pages, so the page is made writable for the store and then
// gets its old protection back. False means that nothing was written.
bool WriteSlot(void** slot, void* value) {
  DWORD old = 0;
  if (!::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old)) return false;
  *slot = value;
  // VirtualProtect fails without a place to store the previous protection, even when nobody needs
  // it.
  DWORD ignored = 0;
  ::VirtualProtect(slot, sizeof(void*), old, &ignored);
  return true;
}

// Points every import table entry of the module that holds a target at its wrapper.
bool PatchModule(HMODULE module, const std::vector<Target>& targets) {
  // A module handle is the address at which the image is mapped; the header offsets below are
  // relative to it.
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // An image without the expected headers or without imports has nothing to replace, which counts
  // as success; false is kept for a failed write.
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return true;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return true;
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (entry.VirtualAddress == 0) return true;
  for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
       import->Name != 0; ++import) {
    // FirstThunk leads to the table the loader has filled with function addresses, ended by a
    // null. Comparing addresses instead of names also finds functions imported by ordinal.
    for (auto** slot = reinterpret_cast<void**>(base + import->FirstThunk); *slot != nullptr;
         ++slot) {
      for (const Target& target : targets) {
        if (*slot != target.real) continue;
        if (!WriteSlot(slot, target.traced)) return false;
        patched->push_back({slot, target.real});
      }
    }
  }
  return true;
}

// Paths of the modules in the current process (process id 0), sorted by the set. If the snapshot
// fails the set is empty; Start then patches nothing and returns false.
std::set<std::string> LoadedModules() {
  std::set<std::string> modules;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return modules;
  MODULEENTRY32 module{};
  // Module32First fails unless the size is set beforehand.
  module.dwSize = sizeof module;
  for (BOOL more = ::Module32First(snapshot, &module); more;
       more = ::Module32Next(snapshot, &module)) {
    modules.insert(module.szExePath);
  }
  ::CloseHandle(snapshot);
  return modules;
}

}  // namespace

bool OpenTrace::Start(std::string* error) {
  ::InitializeCriticalSection(&lock);
  lines = new std::vector<std::string>();
  lines->reserve(4096);
  patched = new std::vector<Patched>();
  std::vector<Target> targets;
  Resolve(::GetModuleHandleA("ntdll.dll"), "NtCreateFile", realNtCreateFile, &TracedNtCreateFile,
          targets);
  Resolve(::GetModuleHandleA("ntdll.dll"), "NtOpenFile", realNtOpenFile, &TracedNtOpenFile,
          targets);
  // Checked before the socket functions join the list: both file functions are required, while a
  // missing network function is merely not recorded.
  if (targets.size() != 2) {
    *error = "ntdll.dll exports no NtCreateFile or NtOpenFile";
    return false;
  }
  // The socket library is loaded first, so that a connection tried during the phase goes
  // through entries that are replaced.
  HMODULE sockets = ::LoadLibraryA("ws2_32.dll");
  Resolve(sockets, "socket", realSocket, &TracedSocket, targets);
  Resolve(sockets, "WSASocketA", realWsaSocketA, &TracedWsaSocketA, targets);
  Resolve(sockets, "WSASocketW", realWsaSocketW, &TracedWsaSocketW, targets);
  Resolve(sockets, "connect", realConnect, &TracedConnect, targets);
  Resolve(sockets, "WSAConnect", realWsaConnect, &TracedWsaConnect, targets);
  Resolve(sockets, "getaddrinfo", realGetAddrInfo, &TracedGetAddrInfo, targets);
  Resolve(sockets, "GetAddrInfoW", realGetAddrInfoW, &TracedGetAddrInfoW, targets);
  Resolve(sockets, "gethostbyname", realGetHostByName, &TracedGetHostByName, targets);

  // Taken after ws2_32 is loaded, so that library and those it brings in are patched too and do
  // not show up as "load" lines.
  modulesAtStart = new std::set<std::string>(LoadedModules());
  for (const std::string& path : *modulesAtStart) {
    HMODULE module = ::GetModuleHandleA(path.c_str());
    // A module unloaded since the snapshot has no handle any more and is passed over.
    if (module != nullptr && !PatchModule(module, targets)) {
      *error = "cannot replace the import entries of " + path;
      return false;
    }
  }
  // With no entry replaced, the recording would stay empty and look like a process that opens
  // nothing.
  if (patched->empty()) {
    *error = "no module imports NtCreateFile or NtOpenFile through its import table";
    return false;
  }
  ::EnterCriticalSection(&lock);
  // Set last, so the files opened by Start's own work, such as loading ws2_32, stay out of the
  // list.
  recording = true;
  ::LeaveCriticalSection(&lock);
  return true;
}

// Needs a preceding successful Start, whose lists and module snapshot it reads.
std::vector<std::string> OpenTrace::Stop() {
  ::EnterCriticalSection(&lock);
  // Once this is cleared under the lock, no wrapper appends any more, so the list can be copied
  // below without holding it.
  recording = false;
  ::LeaveCriticalSection(&lock);
  for (const Patched& p : *patched) WriteSlot(p.slot, p.real);
  std::vector<std::string> result = *lines;
  for (const std::string& module : LoadedModules()) {
    if (modulesAtStart->count(module) == 0) result.push_back("load " + module);
  }
  return result;
}

}  // namespace IsolationTest

#endif  // _WIN32
