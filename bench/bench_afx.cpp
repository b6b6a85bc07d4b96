// The control framework's calls against direct calls of the same code:
// Invoke of a property get without arguments answering VT_I4 against a
// virtual call of the getter, and FireEvent to one sink with two arguments
// by reference against a call of the sink's handler (ratio_to_direct).
#include <afx/controlbase.h>
#include <benchmark/benchmark.h>

#include "ratio.h"

namespace {

using namespace win;

// Measures what the control framework adds to a property get and to an event, each against a
// direct virtual call of the same code. BenchCtrl offers its counter both through the dispatch map
// and through Counter, and Sink passes a fired event on to the handler that the reference loop
// calls itself. Each benchmark times the framework loop first, then as many direct calls, and
// hands both times to reportRatioTo.
class Counter {
  public:
    virtual ~Counter() = default;
    virtual LONG GetCount() = 0;
};

constexpr IID kDispatchIid = {
    0x5f1c9e20, 0x7a41, 0x4c3b, {0x8e, 0x2d, 0x61, 0x90, 0x3a, 0x4b, 0x5c, 0x01}};
// Differs from the dispatch IID in the last digit of its first field. fireEvent looks up the
// connection point by this IID, so it must be the one given to InitializeIIDs.
constexpr IID kEventIid = {
    0x5f1c9e21, 0x7a41, 0x4c3b, {0x8e, 0x2d, 0x61, 0x90, 0x3a, 0x4b, 0x5c, 0x01}};

class BenchCtrl final : public afx::ControlBase, public Counter {
  public:
    BenchCtrl() { InitializeIIDs(kDispatchIid, kEventIid); }
    static const afx::DispatchEntry kDispatch[];
    static const afx::EventEntry kEvents[];
    std::span<const afx::DispatchEntry> GetDispatchMap() const override;
    std::span<const afx::EventEntry> GetEventMap() const override;
    // Each read changes the count, so repeated calls cannot be folded into one.
    LONG GetCount() override { return ++count_; }
    void SetCount(LONG v) { count_ = v; }
    // The sink writes through both pointers, so the values are set afresh for every event, and to
    // the same 3 and 4 as in the direct loop.
    void fire() {
        SHORT code = 3;
        LONG id = 4;
        FireEvent(1, &code, &id);
    }

  private:
    LONG count_ = 0;
};

// The 1 is the dispatch id that invokePropertyGet passes to Invoke.
const afx::DispatchEntry BenchCtrl::kDispatch[] = {
    afx::dispProperty<&BenchCtrl::GetCount, &BenchCtrl::SetCount, VT_I4>(1, "Count"),
};
std::span<const afx::DispatchEntry> BenchCtrl::GetDispatchMap() const {
    return kDispatch;
}
// The by-reference types match the SHORT* and LONG* that fire passes, in that order.
const afx::EventEntry BenchCtrl::kEvents[] = {
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(1, "Create"),
};
std::span<const afx::EventEntry> BenchCtrl::GetEventMap() const {
    return kEvents;
}

// A sink whose Invoke hands the two arguments to its handler.
class Sink final : public IDispatch {
  public:
    // With 3 and 4 coming in, code becomes 4 and id becomes 8.
    virtual void handle(SHORT* code, LONG* id) {
        *code += 1;
        *id += *code;
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        *object = iid == IID_IUnknown || iid == IID_IDispatch ? this : nullptr;
        return *object != nullptr ? S_OK : E_NOINTERFACE;
    }
    // The counts are fixed because the sink lives on the stack of fireEvent; no release ever
    // deletes it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        // Automation stores arguments last to first, so the first one, code, is at index 1 and id
        // at index 0.
        handle(p->rgvarg[1].piVal, p->rgvarg[0].plVal);
        return S_OK;
    }
};

void invokePropertyGet(benchmark::State& state) {
    auto* control = new BenchCtrl;
    IDispatch* d = control;
    Counter* direct = control;
    // Hides from the compiler which object the pointer refers to, so the reference stays a real
    // virtual call.
    benchmark::DoNotOptimize(direct);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    auto t0 = bench::Clock::now();
    for (auto _ : state) {
        d->Invoke(1, IID_NULL, 0x0409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.lVal);
    }
    const double elapsed = bench::secondsSince(t0);
    auto r0 = bench::Clock::now();
    // After the timed loop, iterations() gives the number of rounds run, so both times cover the
    // same number of calls.
    for (int64_t i = 0; i < int64_t(state.iterations()); ++i) {
        LONG v = direct->GetCount();
        benchmark::DoNotOptimize(v);
        // Repeated in every round, so that the pointer counts as possibly changed and the virtual
        // lookup is not moved out of the loop.
        benchmark::DoNotOptimize(direct);
    }
    const double reference = bench::secondsSince(r0);
    bench::reportRatioTo(state, "direct", elapsed, reference, sizeof(LONG));
    d->Release();
}

void fireEvent(benchmark::State& state) {
    auto* control = new BenchCtrl;
    Sink sink;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    control->FindConnectionPoint(kEventIid, &point);
    // The null test must come first, since Advise is called through the pointer.
    if (point == nullptr || FAILED(point->Advise(&sink, &cookie))) {
        state.SkipWithError("no connection point");
        control->Release();
        return;
    }
    Sink* direct = &sink;
    benchmark::DoNotOptimize(direct);
    auto t0 = bench::Clock::now();
    for (auto _ : state) control->fire();
    const double elapsed = bench::secondsSince(t0);
    auto r0 = bench::Clock::now();
    for (int64_t i = 0; i < int64_t(state.iterations()); ++i) {
        SHORT code = 3;
        LONG id = 4;
        direct->handle(&code, &id);
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(direct);
    }
    const double reference = bench::secondsSince(r0);
    bench::reportRatioTo(state, "direct", elapsed, reference, sizeof(SHORT) + sizeof(LONG));
    // The sink is disconnected before the references are given up and before it goes out of scope
    // at the return.
    point->Unadvise(cookie);
    point->Release();
    control->Release();
}

}  // namespace

// The noise of this run: two measurements of the same copy.
const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/afx", bench::memcpyRatio, size_t(1) << 20);
    return 0;
}();

BENCHMARK(invokePropertyGet)->Name("afx/invoke-propget-i4/vs-direct");
BENCHMARK(fireEvent)->Name("afx/fire-event-two-byref/vs-direct");
