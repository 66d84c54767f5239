// The scheduler object of the Windows build: the Windows Task Scheduler 1.0 through its COM
// interfaces (ITaskScheduler, IEnumWorkItems, ITask, ITaskTrigger, IPersistFile).  Each
// interface of the program's scheduler layer wraps the COM interface of the same name and
// hands its result codes through unchanged.
//
// The program's declarations come first: the Windows headers define several of their names
// (S_OK, E_*, TASK_*) as macros.
// The order of these includes matters.
// clang-format off
#include "platform/scheduler/TaskScheduler.h"

#include <windows.h>
#include <initguid.h>
#include <mstask.h>
#include <objbase.h>
// clang-format on

#include <chrono>
#include <cstring>
#include <thread>

namespace vantor::scheduler {

namespace {

static_assert(sizeof(::TASK_TRIGGER) == sizeof(TASK_TRIGGER), "one record layout");

// Holds one reference of a COM interface.
template <class T>
class TComRef {
 public:
  explicit TComRef(T* p = nullptr) : p_(p) {}
  ~TComRef() {
    if (p_) p_->Release();
  }
  TComRef(const TComRef&) = delete;
  TComRef& operator=(const TComRef&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_;
};

std::wstring Wide(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}

// The scheduler lists its work items as "name.job"; Wine's Activate, Delete and NewWorkItem
// want the name without the extension, and Windows takes both.
std::wstring TaskName(const std::u16string& name) {
  std::wstring wide = Wide(name);
  if (wide.size() > 4 && _wcsicmp(wide.c_str() + wide.size() - 4, L".job") == 0)
    wide.resize(wide.size() - 4);
  return wide;
}

class TComTrigger : public ITaskTrigger {
 public:
  explicit TComTrigger(::ITaskTrigger* p) : p_(p) {}
  HRESULT SetTrigger(const TASK_TRIGGER& trigger) override {
    ::TASK_TRIGGER record;
    std::memcpy(&record, &trigger, sizeof record);
    return p_->SetTrigger(&record);
  }
  HRESULT GetTrigger(TASK_TRIGGER& trigger) override {
    ::TASK_TRIGGER record;
    std::memcpy(&record, &trigger, sizeof record);
    const HRESULT hr = p_->GetTrigger(&record);
    std::memcpy(&trigger, &record, sizeof record);
    return hr;
  }

 private:
  TComRef<::ITaskTrigger> p_;
};

class TComEnum : public IEnumWorkItems {
 public:
  explicit TComEnum(::IEnumWorkItems* p) : p_(p) {}
  HRESULT Next(uint32_t celt, std::vector<std::u16string>& names, uint32_t& fetched) override {
    names.clear();
    fetched = 0;
    LPWSTR* got = nullptr;
    ULONG count = 0;
    const HRESULT hr = p_->Next(celt, &got, &count);
    if (got) {
      for (ULONG i = 0; i < count; ++i) {
        names.emplace_back(got[i], got[i] + std::wcslen(got[i]));
        ::CoTaskMemFree(got[i]);
      }
      ::CoTaskMemFree(got);
    }
    fetched = count;
    return hr;
  }

 private:
  TComRef<::IEnumWorkItems> p_;
};

class TComPersist : public IPersistFile {
 public:
  explicit TComPersist(::IPersistFile* p) : p_(p) {}
  HRESULT Save(const std::u16string* fileName, bool remember) override {
    const std::wstring name = fileName ? Wide(*fileName) : std::wstring();
    return p_->Save(fileName ? name.c_str() : nullptr, remember ? TRUE : FALSE);
  }

 private:
  TComRef<::IPersistFile> p_;
};

class TComTask : public ITask {
 public:
  explicit TComTask(::ITask* p) : p_(p) {}
  HRESULT CreateTrigger(uint16_t& newIndex, std::shared_ptr<ITaskTrigger>& trigger) override {
    ::ITaskTrigger* t = nullptr;
    WORD index = 0;
    const HRESULT hr = p_->CreateTrigger(&index, &t);
    newIndex = index;
    trigger = t ? std::make_shared<TComTrigger>(t) : nullptr;
    return hr;
  }
  HRESULT GetTrigger(uint16_t index, std::shared_ptr<ITaskTrigger>& trigger) override {
    ::ITaskTrigger* t = nullptr;
    const HRESULT hr = p_->GetTrigger(index, &t);
    trigger = t ? std::make_shared<TComTrigger>(t) : nullptr;
    return hr;
  }
  HRESULT SetComment(const std::u16string& comment) override {
    return p_->SetComment(Wide(comment).c_str());
  }
  HRESULT SetFlags(uint32_t flags) override { return p_->SetFlags(flags); }
  HRESULT SetAccountInformation(const std::u16string& account,
                                const std::u16string* password) override {
    const std::wstring secret = password ? Wide(*password) : std::wstring();
    return p_->SetAccountInformation(Wide(account).c_str(), password ? secret.c_str() : nullptr);
  }
  HRESULT EditWorkItem(const ui::TWindowRef*, uint32_t reserved) override {
    // The property pages are owned by the active window of this thread.
    return p_->EditWorkItem(::GetActiveWindow(), reserved);
  }
  HRESULT QueryPersistFile(std::shared_ptr<IPersistFile>& persist) override {
    ::IPersistFile* f = nullptr;
    const HRESULT hr = p_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&f));
    persist = SUCCEEDED(hr) && f ? std::make_shared<TComPersist>(f) : nullptr;
    return hr;
  }
  HRESULT SetApplicationName(const std::u16string& application) override {
    return p_->SetApplicationName(Wide(application).c_str());
  }
  HRESULT SetWorkingDirectory(const std::u16string& directory) override {
    return p_->SetWorkingDirectory(Wide(directory).c_str());
  }
  HRESULT SetParameters(const std::u16string& parameters) override {
    return p_->SetParameters(Wide(parameters).c_str());
  }

 private:
  TComRef<::ITask> p_;
};

class TComScheduler : public ITaskScheduler {
 public:
  explicit TComScheduler(::ITaskScheduler* p) : p_(p) {}
  HRESULT Enum(std::shared_ptr<IEnumWorkItems>& enumerator) override {
    ::IEnumWorkItems* e = nullptr;
    const HRESULT hr = p_->Enum(&e);
    enumerator = e ? std::make_shared<TComEnum>(e) : nullptr;
    return hr;
  }
  HRESULT Delete(const std::u16string& name) override {
    // Right after a save the scheduler's service may still hold the file for a moment
    // (sharing violation): the delete is tried again for up to half a second.
    const std::wstring task = TaskName(name);
    HRESULT hr = p_->Delete(task.c_str());
    for (int i = 0; i < 10 && hr == static_cast<HRESULT>(0x80070020u); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      hr = p_->Delete(task.c_str());
    }
    return hr;
  }
  HRESULT NewWorkItem(const std::u16string& name, std::shared_ptr<ITask>& task) override {
    IUnknown* unknown = nullptr;
    HRESULT hr = p_->NewWorkItem(TaskName(name).c_str(), CLSID_CTask, IID_ITask, &unknown);
    task = SUCCEEDED(hr) && unknown
               ? std::make_shared<TComTask>(static_cast<::ITask*>(static_cast<void*>(unknown)))
               : nullptr;
    return hr;
  }
  HRESULT Activate(const std::u16string& name, std::shared_ptr<ITask>& task) override {
    IUnknown* unknown = nullptr;
    HRESULT hr = p_->Activate(TaskName(name).c_str(), IID_ITask, &unknown);
    task = SUCCEEDED(hr) && unknown
               ? std::make_shared<TComTask>(static_cast<::ITask*>(static_cast<void*>(unknown)))
               : nullptr;
    return hr;
  }

 private:
  TComRef<::ITaskScheduler> p_;
};

}  // namespace

HRESULT CoInitialize() {
  return ::CoInitialize(nullptr);
}

void CoUninitialize() {
  ::CoUninitialize();
}

HRESULT CreateSystemTaskScheduler(std::shared_ptr<ITaskScheduler>& scheduler) {
  ::ITaskScheduler* p = nullptr;
  const HRESULT hr = ::CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_ITaskScheduler, reinterpret_cast<void**>(&p));
  if (SUCCEEDED(hr) && p) scheduler = std::make_shared<TComScheduler>(p);
  return hr;
}

}  // namespace vantor::scheduler
