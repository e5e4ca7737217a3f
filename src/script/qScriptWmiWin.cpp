// WMI for scripts through its scripting objects, by late-bound automation calls: a small
// IDispatch wrapper (names looked up with GetIDsOfNames, calls made with Invoke).
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"
#include "pascal/StdLib.h"

#include <windows.h>

#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// Query texts and the answers' texts (process names, command lines, paths) whole, through the
// name codec: a name outside the ANSI page is never a best-fit twin.
std::wstring Wide(const std::string& s) { return NameToWide(s); }

std::string Narrow(const wchar_t* w, size_t len) {
  if (!w || len == 0) return std::string();
  return TextFromWide(std::wstring_view(w, len));
}

[[noreturn]] void Fail(const std::string& what, HRESULT hr, const std::string& detail = std::string()) {
  char code[16];
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
  throw std::runtime_error(what + " failed (0x" + code + ")" + (detail.empty() ? "" : ": " + detail));
}

// An owned VARIANT.
struct TVariant {
  VARIANT v;
  TVariant() { VariantInit(&v); }
  ~TVariant() { VariantClear(&v); }
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
  static void Text(VARIANT* out, const std::string& s) {
    VariantInit(out);
    out->vt = VT_BSTR;
    const std::wstring w = Wide(s);
    out->bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
  }
  static void Int(VARIANT* out, int32_t i) {
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = i;
  }
};

// A late-bound automation object.
class TDispatch {
 public:
  TDispatch() = default;
  explicit TDispatch(IDispatch* p) : p_(p) {}  // takes the reference
  ~TDispatch() { Reset(); }
  TDispatch(const TDispatch&) = delete;
  TDispatch& operator=(const TDispatch&) = delete;
  TDispatch(TDispatch&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  TDispatch& operator=(TDispatch&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  explicit operator bool() const { return p_ != nullptr; }
  IDispatch* Get() const { return p_; }

  // Invokes Name (a method, or with Property a property get) with Args in their natural order.
  void Invoke(const std::string& name, WORD flags, std::vector<VARIANT>& args, VARIANT* result) const {
    if (!p_) throw std::runtime_error(name + ": no object");
    std::wstring w = Wide(name);
    LPOLESTR names[] = {w.data()};
    DISPID id = 0;
    HRESULT hr = p_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) Fail(name, hr);
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO info{};
    hr = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, nullptr);
    if (FAILED(hr)) {
      std::string detail;
      if (hr == DISP_E_EXCEPTION && info.bstrDescription)
        detail = Narrow(info.bstrDescription, SysStringLen(info.bstrDescription));
      SysFreeString(info.bstrSource);
      SysFreeString(info.bstrDescription);
      SysFreeString(info.bstrHelpFile);
      Fail(name, hr, detail);
    }
  }
  // The object a call answers with; empty when it answered nothing.
  TDispatch CallObject(const std::string& name, std::vector<VARIANT> args, WORD flags = DISPATCH_METHOD) const {
    TVariant r;
    try {
      Invoke(name, flags, args, &r.v);
    } catch (...) {
      for (VARIANT& a : args) VariantClear(&a);
      throw;
    }
    for (VARIANT& a : args) VariantClear(&a);
    if (r.v.vt != VT_DISPATCH || !r.v.pdispVal) return TDispatch();
    r.v.pdispVal->AddRef();
    return TDispatch(r.v.pdispVal);
  }

 private:
  IDispatch* p_ = nullptr;
};

}  // namespace

struct TScriptWmi {
  bool comStarted = false;
  TDispatch locator, services, result, item;
  IEnumVARIANT* enumerator = nullptr;
  void Free() {
    if (enumerator) enumerator->Release();
    enumerator = nullptr;
    item.Reset();
    result.Reset();
    services.Reset();
    locator.Reset();
  }
  ~TScriptWmi() {
    Free();
    if (comStarted) CoUninitialize();
  }
};

// The script's WMI state, made at its first WMI call; COM is started on the thread with it.
static TScriptWmi& WmiState(TYtkUserScript& s) {
  if (!s.Wmi) {
    auto state = std::make_shared<TScriptWmi>();
    const HRESULT hr = CoInitialize(nullptr);
    state->comStarted = SUCCEEDED(hr);  // S_FALSE too: every success is matched by an uninitialise
    s.Wmi = state;
  }
  return *s.Wmi;
}

// A failed WMI step is a line in the debug log and a negative answer, never a script error.
static void LogWmiError(const std::exception& e) { AddToDebugLog(std::string("WMI error:") + e.what()); }

void LibWMI_Free(TYtkUserScript& s, pas::HostCall&) {
  TScriptWmi& w = WmiState(s);
  try {
    w.Free();
  } catch (const std::exception& e) {
    LogWmiError(e);
  }
}

void LibWMI_Init(TYtkUserScript& s, pas::HostCall& c) {
  auto& a = c.args;
  TScriptWmi& w = WmiState(s);
  try {
    w.Free();
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(L"WbemScripting.SWbemLocator", &clsid);
    if (FAILED(hr)) Fail("WbemScripting.SWbemLocator", hr);
    IDispatch* locator = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&locator));
    if (FAILED(hr)) Fail("SWbemLocator", hr);
    w.locator = TDispatch(locator);
    std::vector<VARIANT> args(2);
    TVariant::Text(&args[0], a[0].AsString());
    TVariant::Text(&args[1], a[1].AsString());
    w.services = w.locator.CallObject("ConnectServer", args);
    if (!w.services) w.Free();
    c.result = pas::Value(static_cast<bool>(w.services));
  } catch (const std::exception& e) {
    LogWmiError(e);
    w.Free();
    c.result = pas::Value(false);
  }
}

void LibWMI_Query(TYtkUserScript& s, pas::HostCall& c) {
  auto& a = c.args;
  TScriptWmi& w = WmiState(s);
  try {
    c.result = pas::Value(false);
    if (!w.locator || !w.services) return;
    if (w.enumerator) w.enumerator->Release();
    w.enumerator = nullptr;
    w.item.Reset();
    w.result.Reset();
    std::vector<VARIANT> args(3);
    TVariant::Text(&args[0], a[0].AsString());
    TVariant::Text(&args[1], "WQL");
    TVariant::Int(&args[2], 0);
    w.result = w.services.CallObject("ExecQuery", args);
    if (!w.result) return;
    std::vector<VARIANT> none;
    TVariant e;
    w.result.Invoke("_NewEnum", DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, &e.v);
    IUnknown* unk = e.v.vt == VT_UNKNOWN ? e.v.punkVal : e.v.vt == VT_DISPATCH ? e.v.pdispVal : nullptr;
    if (!unk || FAILED(unk->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&w.enumerator)))) {
      w.enumerator = nullptr;
      w.result.Reset();
      return;
    }
    c.result = pas::Value(true);
  } catch (const std::exception& e) {
    LogWmiError(e);
    if (w.enumerator) w.enumerator->Release();
    w.enumerator = nullptr;
    w.result.Reset();
    c.result = pas::Value(false);
  }
}

void LibWMI_Fetch(TYtkUserScript& s, pas::HostCall& c) {
  TScriptWmi& w = WmiState(s);
  try {
    c.result = pas::Value(false);
    if (!w.locator || !w.services || !w.result || !w.enumerator) return;
    w.item.Reset();
    TVariant v;
    ULONG got = 0;
    if (w.enumerator->Next(1, &v.v, &got) != S_OK || got != 1 || v.v.vt != VT_DISPATCH || !v.v.pdispVal) return;
    v.v.pdispVal->AddRef();
    w.item = TDispatch(v.v.pdispVal);
    c.result = pas::Value(true);
  } catch (const std::exception& e) {
    LogWmiError(e);
    c.result = pas::Value(false);
  }
}

void LibWMI_GetField(TYtkUserScript& s, pas::HostCall& c) {
  auto& a = c.args;
  TScriptWmi& w = WmiState(s);
  try {
    c.result = pas::Value(std::string());
    if (!w.item) return;
    TDispatch props = w.item.CallObject("Properties_", {}, DISPATCH_PROPERTYGET | DISPATCH_METHOD);
    std::vector<VARIANT> args(2);
    TVariant::Text(&args[0], a[0].AsString());
    TVariant::Int(&args[1], 0);
    TDispatch prop = props.CallObject("Item", args);
    std::vector<VARIANT> none;
    TVariant value;
    prop.Invoke("Value", DISPATCH_PROPERTYGET, none, &value.v);
    if (value.v.vt == VT_NULL || value.v.vt == VT_EMPTY) return;
    TVariant text;
    if (FAILED(VariantChangeType(&text.v, &value.v, VARIANT_ALPHABOOL, VT_BSTR))) return;
    c.result = pas::Value(Narrow(text.v.bstrVal, SysStringLen(text.v.bstrVal)));
  } catch (const std::exception& e) {
    LogWmiError(e);
    c.result = pas::Value(std::string());
  }
}

}  // namespace ytk
