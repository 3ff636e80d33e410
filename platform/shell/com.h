#pragma once
// The COM runtime as the shell stand-in needs it: per-thread initialisation,
// class creation for the in-process classes that register with it (the shell
// link, the shell object and the Start-menu pin object), interface identities,
// task memory, BSTR texts and the VARIANT / PROPVARIANT value carriers.
// Interfaces are plain C++ classes with QueryInterface, AddRef and Release;
// there is no marshalling and no apartment other than the calling thread.
//
// Fault names: "CoInitializeEx", "CoCreateInstance" (subject: the class name,
// "ShellLink", "Shell" or "StartMenuPin"), "CoTaskMemAlloc".

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <utility>

#include "platform/system/guid.h"
#include "platform/system/windows_types.h"

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;
bool IsEqualGUID(REFGUID a, REFGUID b);
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT HRESULT_FROM_WIN32(LONG error) {
  return error <= 0 ? static_cast<HRESULT>(error)
                    : static_cast<HRESULT>((static_cast<std::uint32_t>(error) & 0xFFFFu) | 0x80070000u);
}

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};
extern const IID IID_IUnknown;

// Initialises COM for the calling thread: S_OK for the first call on a thread,
// S_FALSE for every further one, RPC_E_CHANGED_MODE (not counted) when the
// thread was initialised for the other apartment kind. Each successful call
// needs one CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
void CoUninitialize();
// Creates one of the registered in-process classes (see class_registration).
// CO_E_NOTINITIALIZED without CoInitializeEx on the thread, REGDB_E_CLASSNOTREG
// for a class the stand-in does not have.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* memory);

// BSTR: a wide text allocated by SysAllocString, freed by SysFreeString.
using OLECHAR = wchar_t;
using BSTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
BSTR SysAllocString(const OLECHAR* text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_LPWSTR = 31;

struct VARIANT {
  VARTYPE vt;
  union {
    LONG lVal;
    BSTR bstrVal;
    VARIANT_BOOL boolVal;
  };
};
void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);

struct PROPVARIANT {
  VARTYPE vt;
  union {
    LPWSTR pwszVal;
    VARIANT_BOOL boolVal;
  };
};
using REFPROPVARIANT = const PROPVARIANT&;
void PropVariantInit(PROPVARIANT* value);
// Frees what the value holds (a VT_LPWSTR text through CoTaskMemFree).
HRESULT PropVariantClear(PROPVARIANT* value);
// A VT_LPWSTR value holding a CoTaskMemAlloc copy of the text.
HRESULT InitPropVariantFromString(const wchar_t* text, PROPVARIANT* value);

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;
bool IsEqualPropertyKey(REFPROPERTYKEY a, REFPROPERTYKEY b);
extern const PROPERTYKEY PKEY_Title;
extern const PROPERTYKEY PKEY_AppUserModel_ID;
extern const PROPERTYKEY PKEY_AppUserModel_IsDestListSeparator;

namespace platform {

// Owner of one interface pointer: releases it when it goes out of scope.
template <class T>
class com_ptr {
 public:
  com_ptr() = default;
  explicit com_ptr(T* p) : p_(p) {}
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;
  com_ptr(com_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  com_ptr& operator=(com_ptr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~com_ptr() { reset(); }

  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

 private:
  T* p_ = nullptr;
};

// Reference counting shared by the stand-in's objects.
class ref_counted {
 public:
  ULONG add_ref() { return ++refs_; }
  // True when the count reached zero and the caller must delete the object.
  bool release(ULONG& left) {
    left = --refs_;
    return left == 0;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// How many times COM is initialised on the calling thread (0 when it is not).
int com_init_count();

// The class table CoCreateInstance consults. Each in-process class of the
// stand-in enters itself, from the file that defines it, through a static
// class_registration: its CLSID, a readable name for fault injection
// ("ShellLink", "Shell", ...) and a function making a new object (count 1).
using class_factory = IUnknown* (*)();
class class_registration {
 public:
  class_registration(REFCLSID clsid, const char* name, class_factory create);
};

}  // namespace platform
